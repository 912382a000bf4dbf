// Counting the drag selection's takeovers from XFixes owner-change notifications.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "connection.h"

namespace platform::x11 {

struct SelectionWatch {
  bool active = false;       // false when the server lacks XFixes or the subscription failed
  std::uint8_t notifyType = 0;
  xcb_atom_t selection = 0;
};

// Asks for a notification each time a client takes XdndSelection, which every toolkit does at the
// start of each drag. Queries the XFixes version first, as the extension requires.
SelectionWatch watchDragSelection(const Connection& c);

// True for a notification that a real owner (not None: a release at the drop is no write) took
// the watched selection.
bool isTakeover(const SelectionWatch& watch, const xcb_generic_event_t* event);

}  // namespace platform::x11
