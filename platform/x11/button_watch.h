// Hints of button activity from XInput 2 raw events, so that idle ticks need no round trip.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "connection.h"

namespace platform::x11 {

struct ButtonWatch {
  bool active = false;  // false without XInput 2.1: the buttons must then be asked every time
  std::uint8_t opcode = 0;
};

// Asks for the raw button (and touch) events of every device, sent to this client whatever
// window the pointer is on and whatever grab is active (XInput 2.1 and later).
ButtonWatch watchButtons(const Connection& c);

// True for a raw button press or release, or a touch beginning or ending, on any device.
bool isButtonActivity(const ButtonWatch& watch, const xcb_generic_event_t* event);

// True for the start of a press that may be the primary button's: a raw press of any button but
// the wheel's, or a touch beginning. Only called for button activity.
bool isPressStart(const xcb_generic_event_t* event);

}  // namespace platform::x11
