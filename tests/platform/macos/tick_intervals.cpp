// The backend's repeating timer, timed: the intervals between ticks over five seconds, printed as
// median, 99th percentile and maximum, for the macOS workflow's log. Nothing is asserted.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/macos/connection.h"
#include "platform/platform.h"

namespace {

constexpr double kTickSeconds = 0.05;  // grabsentry's
// By the clock, not by tick count, so a throttled run still ends in about this time.
constexpr std::chrono::seconds kRunFor{5};

std::vector<double> intervalsMs;
std::chrono::steady_clock::time_point started;
std::chrono::steady_clock::time_point lastTick;

double nearestRank(const std::vector<double>& sorted, double fraction) {
  auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

void onTick(platform::Timer* /*timer*/) {
  auto now = std::chrono::steady_clock::now();
  intervalsMs.push_back(std::chrono::duration<double, std::milli>(now - lastTick).count());
  lastTick = now;
  if (now - started < kRunFor) return;
  std::sort(intervalsMs.begin(), intervalsMs.end());
  std::printf("ticks=%zu every %.0f ms: median %.2f ms, p99 %.2f ms, max %.2f ms (%s)\n",
              intervalsMs.size(), kTickSeconds * 1000, nearestRank(intervalsMs, 0.5),
              nearestRank(intervalsMs, 0.99), intervalsMs.back(),
              platform::macos::hasWindowServer() ? "in a window-server session, activity held"
                                          : "no window-server session, no activity");
  std::exit(0);
}

}  // namespace

int main() {
  intervalsMs.reserve(200);
  started = lastTick = std::chrono::steady_clock::now();
  platform::scheduleRepeatingTimer(kTickSeconds, onTick);
  platform::runMainLoop();
  return 0;
}
