// Our GNOME Shell extension's folders: where the shell looks for them, and what a folder's
// metadata declares.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sightcheck {

inline constexpr const char* kExtensionUuid = "desktop-probes@desktopprobes.org";

// The GNOME Shell versions an extension folder's metadata.json declares, when the file is a JSON
// object naming our uuid and its shell-version is a list of strings; absent otherwise.
std::optional<std::vector<std::string>> declaredShellVersions(const std::string& folder);

// Whether the shell of that version loads an extension declaring these: the shell's own test
// (its major version begins one of them).
bool declaresShell(const std::vector<std::string>& declared, const std::string& shellVersion);

// The user's data folder as GLib finds it ($XDG_DATA_HOME, else $HOME/.local/share); "" when
// neither is an absolute path.
std::string userDataFolder();
// The folders the shell looks in for extensions, the user's first: <data>/gnome-shell/extensions.
std::vector<std::string> extensionSearchFolders();

// The first of those holding a folder under our uuid, as the shell takes the first it finds.
std::optional<std::string> installedExtensionFolder();

}  // namespace sightcheck
