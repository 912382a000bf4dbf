// SendInput with absolute coordinates on the primary monitor.
#include "synthetic_mouse.h"

namespace desktop_client {

namespace {

void send(DWORD flags, POINT at) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  input.mi.dx = MulDiv(at.x, 65535, width - 1);
  input.mi.dy = MulDiv(at.y, 65535, height - 1);
  input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof input);
}

POINT cursor() {
  POINT at{};
  GetCursorPos(&at);
  return at;
}

}  // namespace

void moveTo(POINT at) { send(MOUSEEVENTF_MOVE, at); }

void press(Button button) {
  send(button == Button::left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN, cursor());
}

void release(Button button) {
  send(button == Button::left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP, cursor());
}

void pressAndMove(Button button, POINT from, POINT to, int ms) {
  moveTo(from);
  Sleep(100);
  press(button);
  Sleep(100);
  constexpr int kSteps = 20;
  for (int i = 1; i <= kSteps; ++i) {
    moveTo({from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps});
    Sleep(static_cast<DWORD>(ms / kSteps));
  }
}

}  // namespace desktop_client
