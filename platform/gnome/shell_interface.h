// The D-Bus interface our GNOME Shell extension exports, as the tools read it.
#pragma once

#include <cstdint>

namespace platform::gnome {

inline constexpr const char* kShellBusName = "org.desktopprobes.Shell";
inline constexpr const char* kShellPath = "/org/desktopprobes/Shell";
inline constexpr const char* kShellInterface = "org.desktopprobes.Shell1";
inline constexpr std::uint32_t kShellVersion = 2;

// One window as WindowsOf describes it: a(uibbdii).
struct ShellWindow {
  std::uint32_t type = 0;       // Meta.WindowType
  std::int32_t stackLayer = 0;  // Meta.StackLayer
  bool minimized = false;
  bool onActiveWorkspace = false;
  double opacity = 1.0;
  std::int32_t width = 0;  // of the frame rect
  std::int32_t height = 0;
};

// Watch() and PointerChanged: (bt).
struct PointerReading {
  bool primaryDown = false;
  std::uint64_t dragCount = 0;
};

}  // namespace platform::gnome
