// The shell's own extensions interface (org.gnome.Shell.Extensions at /org/gnome/Shell, as
// gnome-extensions uses it): what the shell says of one extension, read strictly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/deadline.h"

namespace platform::gnome {

inline constexpr const char* kExtensionsPath = "/org/gnome/Shell";
inline constexpr const char* kExtensionsInterface = "org.gnome.Shell.Extensions";

// ExtensionState in the shell's misc/extensionUtils.js; 43 and 44 name 1 and 2 ENABLED and
// DISABLED, 45 and later ACTIVE and INACTIVE, and add 7 and 8 (their transitions).
enum class ExtensionState : int {
  active = 1,
  inactive = 2,
  error = 3,
  outOfDate = 4,
  downloading = 5,
  initialized = 6,
  deactivating = 7,
  activating = 8,
  uninstalled = 99,
};

// GetExtensionInfo(uuid) -> a{sv}. An extension the shell does not know answers an empty
// dictionary (known false). The shell sends its metadata's keys beside its own: 43 and 44 leave
// out every array, so shellVersions is empty there; 45 and later send it as av of strings.
struct ExtensionInfo {
  bool known = false;
  std::optional<ExtensionState> state;
  std::string error;
  std::string path;
  std::vector<std::string> shellVersions;
};

// What one round on the session bus learnt of the shell and of one extension.
struct ShellExtensionsReport {
  bool busAnswered = false;  // connected and said hello in time
  bool shellRuns = false;    // org.gnome.Shell has an owner
  std::optional<std::string> shellVersion;
  std::optional<bool> userExtensionsEnabled;
  std::optional<ExtensionInfo> info;
  std::optional<std::vector<std::string>> errors;
  // What our extension's Version() answered from the shell's own connection.
  std::optional<std::uint32_t> ourVersion;
};

// Connects, asks the owner of org.gnome.Shell, ShellVersion, UserExtensionsEnabled,
// GetExtensionInfo(uuid), GetExtensionErrors(uuid) and our Version(), all at once, and takes
// what came by the deadline; only replies from the shell's own connection count.
ShellExtensionsReport readShellExtensions(const char* uuid, platform::posix::Deadline deadline);

// Asks the running shell to enable uuid; absent when no shell answered by the deadline. The shell
// answers false for an extension it has not loaded (one installed since it started).
std::optional<bool> enableThroughShell(const char* uuid, platform::posix::Deadline deadline);

}  // namespace platform::gnome
