// What the probe learns about a top-level window: on screen or not, layer, alpha, size.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/value.h"

namespace platform::windows {

struct WindowDescription {
  // Visible, not minimized and not cloaked (on another virtual desktop, or a suspended store app).
  bool onScreen = false;
  std::int64_t layer = 0;
  std::optional<double> alpha;  // a layered window's constant alpha, when it has one
  // In physical pixels: the frame as the compositor draws it, without the invisible resize borders.
  std::int64_t width = 0;
  std::int64_t height = 0;
};

WindowDescription describe(HWND window);

// The window as the seam's list gives it: owner, and layer, alpha and bounds when on screen.
platform::Value describeWindow(std::int32_t ownerPid, const WindowDescription& window);

}  // namespace platform::windows
