// Counting the drag selection's takeovers from XFixes owner-change notifications.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "connection.h"

namespace x11 {

struct SelectionWatch {
  bool active = false;       // false when the server lacks XFixes or the subscription failed
  std::uint8_t notifyType = 0;
  xcb_atom_t selection = 0;
};

// Asks for a notification each time a client takes XdndSelection, which every toolkit does at the
// start of each drag. Queries the XFixes version first, as the extension requires.
SelectionWatch watchDragSelection(const Connection& c);

// Takes every event queued on the connection and returns how many were takeovers of the watched
// selection by a real owner (a release at the drop is no write). Never blocks; reads the socket
// first only when readSocket is set. Everything else queued (errors of unchecked requests) is
// dropped, so the queue cannot grow.
std::int64_t takeSelectionTakeovers(xcb_connection_t* conn, const SelectionWatch& watch,
                                    bool readSocket);

}  // namespace x11
