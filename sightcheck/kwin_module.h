// Our KWin module as sightcheck finds it: what KWin's connection says of it on the session bus,
// whether its file lies where KWin looks, and whether the user's kwinrc turns it off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/deadline.h"

namespace sightcheck {

// The module's plugin id: its file's name and its kwinrc key (<id>Enabled).
inline constexpr const char* kKwinModuleId = "desktopprobes";
// The interface version the tools speak (platform/kwin/module_interface.h, checked equal there).
inline constexpr std::uint32_t kKwinModuleVersion = 1;

// One round on the session bus: the owners of org.kde.KWin and org.desktopprobes.KWin and the
// module's Version(). Only KWin's own connection counts: a squatter's name and answer are dropped.
struct KwinModuleReport {
  bool heldByKwin = false;  // the module's name is owned by the connection owning org.kde.KWin
  std::optional<std::uint32_t> version;  // Version() as KWin's connection answered it, exactly (u)
};
KwinModuleReport readKwinModule(platform::posix::Deadline deadline);

// The Qt plugin folders KWin looks in: $QT_PLUGIN_PATH's absolute entries, then the system's.
std::vector<std::string> kwinPluginFolders();
// Whether one of these folders holds the module's file: kwin/plugins/<id>.so (KWin 6) or
// kwin/effects/plugins/<id>.so (KWin 5).
bool kwinModuleFileIn(const std::vector<std::string>& folders);

// The user's kwinrc: $XDG_CONFIG_HOME/kwinrc, else $HOME/.config/kwinrc; "" when neither is an
// absolute path.
std::string userKwinrcPath();
// [Plugins] <id>Enabled in a kwinrc's text, as KConfig reads a boolean; absent when the key is
// not there, and when the text is not one we read strictly (not UTF-8, a NUL, a key given twice
// with different values, a value that is no boolean).
std::optional<bool> kwinModuleEnabledSetting(const std::string& kwinrcText);
// The same from the file, read bounded (a regular file of at most 1 MiB); absent when unreadable.
std::optional<bool> kwinModuleEnabledSettingAt(const std::string& path);

}  // namespace sightcheck
