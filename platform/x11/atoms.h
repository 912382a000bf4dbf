// The atoms the probe reads, interned once per connection in one pipelined batch.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <optional>
#include <vector>

#include "window_layer.h"

namespace x11 {

// An atom the server has never seen is 0 here: no window can carry it, so nothing is asked.
struct Atoms {
  xcb_atom_t supportingWmCheck = 0;
  xcb_atom_t activeWindow = 0;
  xcb_atom_t clientListStacking = 0;
  xcb_atom_t clientList = 0;
  xcb_atom_t currentDesktop = 0;
  xcb_atom_t wmDesktop = 0;
  xcb_atom_t wmState = 0;  // _NET_WM_STATE
  xcb_atom_t wmStateHidden = 0;
  xcb_atom_t wmStateAbove = 0;
  xcb_atom_t wmStateBelow = 0;
  xcb_atom_t wmWindowType = 0;
  xcb_atom_t wmWindowOpacity = 0;
  xcb_atom_t frameExtents = 0;
  xcb_atom_t gtkFrameExtents = 0;
  xcb_atom_t wmPid = 0;
  xcb_atom_t icccmState = 0;  // WM_STATE, the property and its type
  xcb_atom_t utf8String = 0;
  std::array<xcb_atom_t, kWindowTypeCount> windowTypes{};  // indexed by WindowType
};

struct AtomsRequest {
  std::vector<xcb_intern_atom_cookie_t> named;
  std::vector<xcb_intern_atom_cookie_t> types;
};

// Sends the InternAtom requests (only-if-exists, so the probe creates no atoms).
AtomsRequest requestAtoms(xcb_connection_t* conn);
// Collects their replies; absent when the connection failed.
std::optional<Atoms> awaitAtoms(xcb_connection_t* conn, const AtomsRequest& request);

// The type an atom names, or absent when it names none the probe knows.
std::optional<WindowType> windowTypeOf(const Atoms& atoms, xcb_atom_t atom);

}  // namespace x11
