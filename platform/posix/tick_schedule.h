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

// The first grid slot at or after nowNs, given any slot of the grid: where ticking resumes after
// a quiet period, so the first tick that can see a change is the one that would have seen it.
constexpr std::int64_t firstSlotFromNs(std::int64_t slotNs, std::int64_t intervalNs,
                                       std::int64_t nowNs) {
  if (nowNs <= slotNs) return slotNs;
  return slotNs + (nowNs - slotNs + intervalNs - 1) / intervalNs * intervalNs;
}

}  // namespace platform::posix
