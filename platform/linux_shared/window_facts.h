// One window as every Linux backend reads its desktop's, described under the seam's keys here
// once; and the app a desktop names by its process.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "platform/posix/deadline.h"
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

// The app whose process pid is, carrying the windows the desktop's answer described (running_app.h)
// and the run's deadline.
AppRef appOfProcess(std::int32_t pid, posix::Deadline deadline, Value::List windows = {});

}  // namespace platform::linux_desktop
