// Which process a top-level window stands for, and whether it is the desktop's own.
#pragma once

#include <windows.h>

namespace platform::windows {

// The window's process; for a store app's frame, the process of the app it frames when the frame
// holds the app's window (a suspended app's frame may not: then the frame host's own). 0 for a
// window gone.
DWORD windowOwner(HWND window);

// The desktop window and the shell's desktop and taskbar windows: in front, they mean no
// application is.
bool isDesktopShellWindow(HWND window);

}  // namespace platform::windows
