// What each Linux desktop backend answers; the layer picks one of them per process.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace platform::linux_desktop {

struct DesktopBackend {
  AppRef (*frontmostApplication)();
  std::optional<Value> (*copyOnScreenWindowList)();
  std::uint64_t (*pressedMouseButtons)();
  // Called once by dragPasteboard(): starts whatever watch the change count needs.
  void (*watchDrags)();
  std::int64_t (*changeCount)();
};

// The backend that answers in this process, chosen at the first call and kept.
const DesktopBackend& chosenBackend();

}  // namespace platform::linux_desktop
