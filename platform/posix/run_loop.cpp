// The main run loop and its repeating timer, for systems without a native run loop.
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdint>

#include "platform/posix/monotonic_clock.h"
#include "platform/platform.h"
#include "quiet_period.h"
#include "stdin_watch.h"
#include "tick_schedule.h"
#include "timer_override.h"

namespace platform {

struct Timer {
  std::int64_t intervalNs = 0;
  TimerHandler handler = nullptr;
  std::int64_t firstDeadlineNs = 0;
};

namespace {

using platform::posix::kNsPerSecond;

Timer timer;
double intervalOverrideSeconds = 0;
posix::QuietPeriodSource quietSource = nullptr;

using posix::monotonicNowNs;

timespec toTimespec(std::int64_t ns) {
  return {static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

// Sleeps until an absolute time on the monotonic clock, so a late wake-up never shifts later ones.
void sleepUntilNs(std::int64_t deadlineNs) {
  timespec ts = toTimespec(deadlineNs);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// The same wait, serving standard input meanwhile when no thread watches it.
void waitServingStdinUntilNs(int fd, std::int64_t deadlineNs) {
  for (;;) {
    std::int64_t left = deadlineNs - monotonicNowNs();
    if (left <= 0) return;
    timespec ts = toTimespec(left);
    pollfd p{fd, POLLIN, 0};
    if (ppoll(&p, 1, &ts, nullptr) > 0) posix::serveStdinFromMainLoop();
  }
}

// Sleeps through a quiet period: until its descriptor is readable (true) or its end (false),
// serving standard input meanwhile when no thread watches it.
bool sleepThrough(const posix::QuietPeriod& quiet, int stdinFd) {
  for (;;) {
    std::int64_t left = quiet.untilNs - monotonicNowNs();
    if (left <= 0) return false;
    timespec ts = toTimespec(left);
    pollfd p[2] = {{quiet.fd, POLLIN, 0}, {stdinFd, POLLIN, 0}};
    // A negative descriptor is skipped by ppoll, so either may be absent.
    if (ppoll(p, 2, &ts, nullptr) <= 0) continue;
    if (p[1].revents) posix::serveStdinFromMainLoop();
    if (p[0].revents) return true;
  }
}

}  // namespace

namespace posix {

void overrideTimerInterval(double seconds) { intervalOverrideSeconds = seconds; }

void setQuietPeriodSource(QuietPeriodSource source) { quietSource = source; }

}  // namespace posix

void scheduleRepeatingTimer(double intervalSeconds, TimerHandler handler) {
  double seconds = intervalOverrideSeconds > 0 ? intervalOverrideSeconds : intervalSeconds;
  // Clamped so that a nonsense interval neither spins nor overflows the deadline arithmetic.
  double ns = seconds * kNsPerSecond;
  if (!(ns >= 1e3)) ns = 1e3;
  if (ns > 1e18) ns = 1e18;
  timer.intervalNs = std::llround(ns);
  timer.handler = handler;
  timer.firstDeadlineNs = monotonicNowNs() + timer.intervalNs;
}

void runMainLoop() {
  if (!timer.handler) return;
  std::int64_t deadline = timer.firstDeadlineNs;
  for (;;) {
    int stdinFd = posix::stdinLeftToMainLoop();
    if (stdinFd < 0)
      sleepUntilNs(deadline);
    else
      waitServingStdinUntilNs(stdinFd, deadline);
    timer.handler(&timer);
    deadline = posix::nextDeadlineNs(deadline, timer.intervalNs, monotonicNowNs());
    if (!quietSource) continue;
    std::optional<posix::QuietPeriod> quiet = quietSource();
    if (!quiet || quiet->untilNs <= deadline) continue;
    // Ending on a slot, a period that runs out is followed by its tick with no second sleep.
    quiet->untilNs = posix::firstSlotFromNs(deadline, timer.intervalNs, quiet->untilNs);
    if (sleepThrough(*quiet, posix::stdinLeftToMainLoop()))
      deadline = posix::firstSlotFromNs(deadline, timer.intervalNs, monotonicNowNs());
    else
      deadline = quiet->untilNs;
  }
}

}  // namespace platform
