// The owner of the active Xwayland window, taken from the X server rather than from Hyprland.
#pragma once

#include "platform/x11/server_owners.h"
#include "reply_decoding.h"

namespace platform::hyprland {

// The session with every Xwayland window's pid taken away (Hyprland's may come from _NET_WM_PID,
// which any X client sets, and its replies name no X11 window id to ask about), and, when the
// active window is an Xwayland one, that window's and the focused process's pid set to the owner
// X-Resource names for the window Xwayland's _NET_ACTIVE_WINDOW holds: Hyprland is Xwayland's
// window manager and sets it whenever it focuses an X11 window. Without an answer: no one's. The
// server is asked only then.
Session withServerOwners(Session session, const x11::OwnerLookup& ownersOf);

}  // namespace platform::hyprland
