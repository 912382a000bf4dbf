// The D-Bus interface our GNOME Shell extension exports, as the tools read it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dbus/pointer_reading.h"

namespace platform::gnome {

inline constexpr const char* kShellBusName = "org.desktopprobes.Shell";
inline constexpr const char* kShellPath = "/org/desktopprobes/Shell";
inline constexpr const char* kShellInterface = "org.desktopprobes.Shell1";
// Version 3 answers the focused process and its windows in one call; version 2 took two, the
// second waiting for the first's answer. The tools speak exactly this version.
inline constexpr std::uint32_t kShellVersion = 3;

// One window as FocusedWindows describes it: (uibbdii).
struct ShellWindow {
  std::uint32_t type = 0;       // Meta.WindowType
  std::int32_t stackLayer = 0;  // Meta.StackLayer
  bool minimized = false;
  bool onActiveWorkspace = false;
  double opacity = 1.0;
  std::int32_t width = 0;  // of the frame rect
  std::int32_t height = 0;
};

// FocusedWindows(): (ia(uibbdii)), the focused window's process (-1 when none) and its windows.
struct FocusedWindows {
  std::int32_t pid = -1;
  std::vector<ShellWindow> windows;
};

// Watch() and PointerChanged: (bt), as every companion of ours tells them.
using PointerReading = dbus::PointerReading;

}  // namespace platform::gnome
