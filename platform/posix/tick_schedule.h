// The timer's fixed schedule: deadlines on a grid from the first one, so ticks never drift.
#pragma once

#include <cstdint>

namespace platform::posix {

// The deadline after the one just served. A stall that missed grid slots yields the latest missed
// slot, which is already past: the timer fires once at once and then stays on its grid, with no
// burst of catch-up ticks.
constexpr std::int64_t nextDeadlineNs(std::int64_t servedNs, std::int64_t intervalNs,
                                      std::int64_t nowNs) {
  std::int64_t next = servedNs + intervalNs;
  if (next < nowNs) next += (nowNs - next) / intervalNs * intervalNs;
  return next;
}

}  // namespace platform::posix
