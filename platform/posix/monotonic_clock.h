// The clock every deadline and tick on Linux is measured with: steady, in nanoseconds.
#pragma once

#include <time.h>

#include <cstdint>

namespace platform::posix {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

inline std::int64_t monotonicNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * kNsPerSecond + ts.tv_nsec;
}

}  // namespace platform::posix
