// sightcheck's line: what the tools can see on this desktop and why not, as compact JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sightcheck {

// "all" (every application / every drag), "x11" (X11 applications or drags only) or "none".
struct Status {
  std::string platform;  // "linux", "macos"
  std::string session;   // "x11", "wayland", "none"; "macos" on macOS
  std::string desktop;   // "gnome", "kwin", "sway", "hyprland", "x11"; "macos"
  std::string probe = "none";
  std::string sentry = "none";
  std::vector<std::string> reasons;
  // Said where known: the running GNOME Shell, and with the reasons that name them, the versions
  // the extension's metadata declares and the error the shell gave.
  std::optional<std::string> gnomeShell;
  std::optional<std::vector<std::string>> extensionShellVersions;
  std::optional<std::string> extensionError;
};

// The line, written as activeprobe writes its own (every "/" escaped). A text from the desktop
// that is not UTF-8 is left out rather than lose the line.
std::string statusLine(const Status& status);

// A command's refusal: {"installed":false,"message":...,"refused":...} (without "installed" for a
// command that installs nothing).
std::string refusalLine(const char* refused, const char* message, bool install = true);

}  // namespace sightcheck
