// The sentry's buttons and drag count. Nothing announces an OLE drag to other processes, but its
// drag loop captures the mouse with a window of its own for the drag's whole length: the count
// moves each time that capture is newly seen.
#include <windows.h>

#include <optional>

#include "entry.h"
#include "platform/platform.h"
#include "state.h"
#include "window_kind.h"
#include "window_text.h"

namespace platform {

struct Pasteboard {};

namespace windows {

namespace {

bool isDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

// The thread whose window the press landed on: it runs the drag loop when the window is a drag
// source, whether or not it is in front (a no-activate window, a window of another thread).
DWORD threadUnderPointer() {
  POINT at{};
  if (!GetCursorPos(&at)) return 0;
  HWND window = WindowFromPoint(at);
  return window ? GetWindowThreadProcessId(window, nullptr) : 0;
}

// Thread 0 asks about the foreground thread.
bool dragLoopHoldsMouse(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(thread, &info) || !info.hwndCapture) return false;
  return isDragLoopClass(classOf(info.hwndCapture));
}

}  // namespace

}  // namespace windows

// GetAsyncKeyState reads the physical buttons: with the buttons swapped, the primary one is the
// physical right button.
std::uint64_t pressedMouseButtons() {
  windows::enterBackend();
  bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  std::uint64_t mask = 0;
  if (windows::isDown(swapped ? VK_RBUTTON : VK_LBUTTON)) mask |= 1U << 0;
  if (windows::isDown(swapped ? VK_LBUTTON : VK_RBUTTON)) mask |= 1U << 1;
  if (windows::isDown(VK_MBUTTON)) mask |= 1U << 2;
  if (windows::isDown(VK_XBUTTON1)) mask |= 1U << 3;
  if (windows::isDown(VK_XBUTTON2)) mask |= 1U << 4;

  windows::State& s = windows::state();
  bool primaryDown = (mask & 1U) != 0;
  if (primaryDown && !s.primaryWasDown) s.pressThread = windows::threadUnderPointer();
  if (!primaryDown) s.pressThread = 0;
  s.primaryWasDown = primaryDown;
  return mask;
}

Pasteboard* dragPasteboard() {
  windows::enterBackend();
  static Pasteboard board;
  return &board;
}

// Only a press's drag loop counts. With the button read up, a loop seen can only be one that
// began between that reading and this one, which the press's first tick must find new.
std::int64_t changeCount(Pasteboard* /*board*/) {
  windows::State& s = windows::state();
  if (!s.primaryWasDown) {
    s.dragLoopSeen = false;
    return s.dragCount;
  }
  bool inDragLoop = windows::dragLoopHoldsMouse(0) ||
                    (s.pressThread != 0 && windows::dragLoopHoldsMouse(s.pressThread));
  if (inDragLoop && !s.dragLoopSeen) ++s.dragCount;
  s.dragLoopSeen = inDragLoop;
  return s.dragCount;
}

// Windows only samples the buttons: no count is known for the moment a press began.
std::optional<std::int64_t> changeCountAtPress(Pasteboard* /*board*/) { return std::nullopt; }

}  // namespace platform
