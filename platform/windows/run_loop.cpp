// The main run loop: a periodic waitable timer, with the thread's messages served meanwhile.
#include <windows.h>

#include <climits>
#include <cmath>

#include "entry.h"
#include "platform/platform.h"

namespace platform {

struct Timer {
  HANDLE handle = nullptr;
  LONG periodMs = 0;
  TimerHandler handler = nullptr;
};

namespace {

Timer timer;

// Windows 10 1803 and later; older headers lack the name.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

// A periodic timer keeps its own grid; a stall signals it once, never with a burst of catch-up
// ticks (it is auto-reset).
HANDLE createPeriodicTimer() {
  HANDLE handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS);
  if (!handle) handle = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  return handle;
}

// False when the loop should end: the thread was told to quit.
bool serveMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

}  // namespace

void scheduleRepeatingTimer(double intervalSeconds, TimerHandler handler) {
  windows::enterBackend();
  // Clamped so that a nonsense interval neither spins nor overflows.
  double ms = intervalSeconds * 1000;
  if (!(ms >= 1)) ms = 1;
  if (ms > INT_MAX / 2) ms = INT_MAX / 2;
  timer.periodMs = static_cast<LONG>(std::lround(ms));
  timer.handler = handler;
  timer.handle = createPeriodicTimer();
  if (!timer.handle) return;
  LARGE_INTEGER due{};
  due.QuadPart = -std::int64_t{timer.periodMs} * 10'000;  // relative, in 100 ns
  if (!SetWaitableTimer(timer.handle, &due, timer.periodMs, nullptr, nullptr, FALSE)) {
    CloseHandle(timer.handle);
    timer.handle = nullptr;
  }
}

void runMainLoop() {
  windows::enterBackend();
  if (!timer.handler) return;
  for (;;) {
    // Without a timer object the ticks are slept out; the standard-input watch still ends the
    // process.
    if (!timer.handle) {
      Sleep(static_cast<DWORD>(timer.periodMs));
      timer.handler(&timer);
      if (!serveMessages()) return;
      continue;
    }
    DWORD woke =
        MsgWaitForMultipleObjectsEx(1, &timer.handle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) {
      timer.handler(&timer);
    } else if (woke == WAIT_OBJECT_0 + 1) {
      if (!serveMessages()) return;
    } else {
      Sleep(static_cast<DWORD>(timer.periodMs));  // a failed wait must not spin
    }
  }
}

}  // namespace platform
