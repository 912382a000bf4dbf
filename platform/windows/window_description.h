// What the probe learns about a top-level window: on screen or not, layer, alpha, size.
#pragma once

#include <windows.h>

#include "platform/linux/listed_window.h"

namespace platform::windows {

// On screen: visible, not minimized and not cloaked (on another virtual desktop, or a suspended
// store app). Alpha: a layered window's constant alpha, when it has one. Size in physical pixels:
// the frame as the compositor draws it, without the invisible resize borders. Described for the
// list by linux_desktop::describeListedWindow.
linux_desktop::ListedWindow describe(HWND window);

}  // namespace platform::windows
