// The atoms the probe reads, interned once per connection in one pipelined batch; the names of
// the atoms a window's type and state lists hold, asked only when such a list is read.
#pragma once

#include <xcb/xcb.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window_layer.h"

namespace platform::x11 {

// An atom the server has never seen is 0 here: no window can carry it, so nothing is asked.
struct Atoms {
  xcb_atom_t supportingWmCheck = 0;
  xcb_atom_t activeWindow = 0;
  xcb_atom_t clientListStacking = 0;
  xcb_atom_t clientList = 0;
  xcb_atom_t currentDesktop = 0;
  xcb_atom_t wmDesktop = 0;
  xcb_atom_t wmState = 0;  // _NET_WM_STATE
  xcb_atom_t wmWindowType = 0;
  xcb_atom_t wmWindowOpacity = 0;
  xcb_atom_t frameExtents = 0;
  xcb_atom_t gtkFrameExtents = 0;
  xcb_atom_t icccmState = 0;  // WM_STATE, the property and its type
};

// The atoms only a _NET_WM_PID reading needs, interned on first use: X-Resource names nearly every
// window's process, so most runs never ask, and each interned atom is a reply of its own.
struct WmPidAtoms {
  xcb_atom_t wmPid = 0;
  xcb_atom_t utf8String = 0;
};

struct AtomsRequest {
  std::vector<xcb_intern_atom_cookie_t> named;
};

// Sends the InternAtom requests (only-if-exists, so the probe creates no atoms).
AtomsRequest requestAtoms(xcb_connection_t* conn);
// Collects their replies; absent when the connection failed.
std::optional<Atoms> awaitAtoms(xcb_connection_t* conn, const AtomsRequest& request);

// One round trip; both 0 when the connection failed.
WmPidAtoms internWmPidAtoms(xcb_connection_t* conn);

// What the probe understands of an atom found in a window's type or state list. Each reply is
// its own on the wire, and the server sends each in a write of its own: a window's lists hold one
// or two atoms, where interning every type and state the probe knows took seventeen.
struct AtomMeaning {
  std::optional<WindowType> type;  // a _NET_WM_WINDOW_TYPE_* the probe tells apart
  bool hidden = false;             // _NET_WM_STATE_HIDDEN
  bool above = false;              // _NET_WM_STATE_ABOVE
  bool below = false;              // _NET_WM_STATE_BELOW
};
AtomMeaning meaningOfName(std::string_view name);

// Meanings learned on one connection (atoms live as long as the server), and names asked.
using AtomMeanings = std::map<xcb_atom_t, AtomMeaning>;
struct AtomNamesRequest {
  std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
};

// Asks the names of the atoms not known yet (None names nothing and is never asked).
AtomNamesRequest requestAtomNames(xcb_connection_t* conn, const AtomMeanings& known,
                                  std::span<const xcb_atom_t> atoms);
// Records the answers; an atom the server does not name means nothing to the probe.
void awaitAtomNames(xcb_connection_t* conn, const AtomNamesRequest& request,
                    AtomMeanings& known);

}  // namespace platform::x11
