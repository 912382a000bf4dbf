// What the probe learns about a top-level window: on screen or not, layer, alpha, size.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/linux_shared/window_facts.h"

namespace platform::windows {

// On screen: visible, not minimized and not cloaked (on another virtual desktop, or a suspended
// store app). Alpha: a layered window's constant alpha, when it has one. Size in physical pixels:
// the frame as the compositor draws it, without the invisible resize borders. Described for the
// list by linux_desktop::describeWindow.
linux_desktop::WindowFacts describe(HWND window, std::int32_t ownerPid);

}  // namespace platform::windows
