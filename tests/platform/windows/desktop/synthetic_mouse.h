// The mouse played through SendInput, in screen pixels.
#pragma once

#include <windows.h>

namespace desktop_client {

enum class Button { left, right };  // physical buttons, whatever the swap setting

void moveTo(POINT at);
void press(Button button);
void release(Button button);

// Presses at `from`, moves to `to` in steps over about `ms`, and stays pressed.
void pressAndMove(Button button, POINT from, POINT to, int ms);

}  // namespace desktop_client
