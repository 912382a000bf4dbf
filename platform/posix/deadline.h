// A deadline: the point on the monotonic clock by which a wait must end. Every wait of the Linux
// backends takes one, and every budget they are built from lives in the desktop choice.
#pragma once

#include <chrono>
#include <cstdint>

#include "monotonic_clock.h"

namespace platform::posix {

struct Deadline {
  std::int64_t atNs = 0;  // CLOCK_MONOTONIC

  static Deadline in(std::chrono::nanoseconds fromNow) {
    return Deadline{monotonicNowNs() + fromNow.count()};
  }
  Deadline operator+(std::chrono::nanoseconds later) const {
    return Deadline{atNs + later.count()};
  }
  // Negative once passed.
  std::int64_t leftNs() const { return atNs - monotonicNowNs(); }
  bool passed() const { return leftNs() <= 0; }
  // What is left in whole milliseconds, rounded up, for poll(); 0 once passed.
  int pollMs() const {
    std::int64_t left = leftNs();
    return left <= 0 ? 0 : static_cast<int>((left + kNsPerMs - 1) / kNsPerMs);
  }
};

}  // namespace platform::posix
