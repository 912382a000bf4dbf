// One window as every backend reads its desktop's (the Linux ones, and Windows), described under
// the seam's keys here once.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/value.h"

namespace platform::linux_desktop {

// Each desktop's own kind of number (KWin gives fractions, the others whole pixels).
struct WindowSize {
  Value width;
  Value height;
};

struct WindowFacts {
  std::int32_t ownerPid = -1;
  // Off screen (minimized, on another workspace, gone): only the owner is told, so no reading of
  // it passes the window rule.
  bool onScreen = false;
  std::int64_t layer = 0;  // window_layer.h
  std::optional<double> alpha;
  std::optional<WindowSize> size;  // the outer size on screen
};

// Owner; and, when on screen, layer, alpha and bounds where known.
Value describeWindow(const WindowFacts& window);

}  // namespace platform::linux_desktop
