// Inside the posix layer: how a desktop backend lets the main loop sleep through idle ticks.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::posix {

// Ticks before untilNs (CLOCK_MONOTONIC) would change nothing unless fd or otherFd (each when not
// -1) becomes readable first: the loop sleeps until then and ticks on its grid again. Two
// descriptors for a sentry reading two sources (KWin's module and Xwayland).
struct QuietPeriod {
  int fd = -1;
  std::int64_t untilNs = 0;
  int otherFd = -1;
};

// Asked after every tick; answers only when the last reading of the buttons was "up" and nothing
// but the descriptor becoming readable (or the time passing) could change the next readings.
using QuietPeriodSource = std::optional<QuietPeriod> (*)();

void setQuietPeriodSource(QuietPeriodSource source);

}  // namespace platform::posix
