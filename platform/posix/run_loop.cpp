// Run loop, repeating timer and standard-input watch for systems without a native run loop.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <thread>

#include "platform/platform.h"

namespace platform {

struct Timer {
  std::int64_t intervalNs = 0;
  TimerHandler handler = nullptr;
};

struct FileHandle {
  int fd = 0;
  std::array<std::byte, 64 * 1024> buffer{};
};

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

Timer timer;
std::int64_t firstDeadlineNs = 0;
FileHandle stdinHandle;

std::int64_t monotonicNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * kNsPerSecond + ts.tv_nsec;
}

void sleepUntilNs(std::int64_t deadlineNs) {
  timespec ts{static_cast<time_t>(deadlineNs / kNsPerSecond),
              static_cast<long>(deadlineNs % kNsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Blocks in the kernel until fd has data, end of file or an error to report.
void waitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void scheduleRepeatingTimer(double intervalSeconds, TimerHandler handler) {
  timer.intervalNs = std::max<std::int64_t>(1, std::llround(intervalSeconds * kNsPerSecond));
  timer.handler = handler;
  firstDeadlineNs = monotonicNowNs() + timer.intervalNs;
}

void setStdinReadabilityHandler(ReadabilityHandler handler) {
  std::thread([handler] {
    for (;;) {
      waitReadable(stdinHandle.fd);
      handler(&stdinHandle);
    }
  }).detach();
}

std::span<const std::byte> availableData(FileHandle* handle) {
  for (;;) {
    ssize_t n = read(handle->fd, handle->buffer.data(), handle->buffer.size());
    if (n > 0) return {handle->buffer.data(), static_cast<std::size_t>(n)};
    if (n == 0) return {};
    if (errno == EINTR) continue;
    // A non-blocking descriptor from the host: nothing yet is not the end.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitReadable(handle->fd);
      continue;
    }
    // A broken input can never be closed by the host, so it counts as ended.
    return {};
  }
}

void runMainLoop() {
  if (!timer.handler) return;
  // Deadlines are multiples of the interval from the first one: no drift, and after a stall
  // the missed ticks are skipped rather than fired in a burst.
  std::int64_t tick = 0;
  for (;;) {
    sleepUntilNs(firstDeadlineNs + tick * timer.intervalNs);
    timer.handler(&timer);
    std::int64_t late = monotonicNowNs() - firstDeadlineNs;
    tick = std::max(tick + 1, late / timer.intervalNs + 1);
  }
}

}  // namespace platform
