// The kind of a top-level window, from its class and extended styles, as the layer table's traits.
// Plain C++ without windows.h, so the mapping runs as a unit test on every system.
#pragma once

#include <string_view>

#include "platform/linux_shared/window_layer.h"

namespace platform::windows {

// What the window's extended style and class name tell; read in window_description.cpp.
struct WindowFacts {
  std::u16string_view className;
  bool toolWindow = false;  // WS_EX_TOOLWINDOW
  bool topmost = false;     // WS_EX_TOPMOST
  bool noActivate = false;  // WS_EX_NOACTIVATE
};

// Windows' kinds of window on the layers every other desktop's kinds sit on.
linux_desktop::LayerTraits windowTraits(const WindowFacts& facts);

// The desktop's own windows (the shell's desktop and taskbar), never an application in front.
bool isDesktopShellClass(std::u16string_view className);

// The class of the window that OLE's drag loop captures the mouse with, on Windows and on Wine.
bool isDragLoopClass(std::u16string_view className);

// A store app's frame, drawn by the frame host around the app's own window.
bool isAppFrameClass(std::u16string_view className);

}  // namespace platform::windows
