// X11's own side of server_owners: a window's owner asked in rounds the probe's run places.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "client_pid.h"
#include "probe_session.h"

namespace platform::x11 {

// What names a window's owner besides X-Resource, sent after the X-Resource request (in the same
// round or a later one): the window's existence (see server_owners.cpp), and _NET_WM_PID where
// X-Resource is silent.
struct OwnerRequest {
  xcb_window_t window = 0;
  xcb_get_window_attributes_cookie_t exists{0};
  WmPidRequest fallback;
};

// The existence question alone; the fallback is added once X-Resource's answer is known.
OwnerRequest requestExistence(const ProbeSession& session, xcb_window_t window);
// The fallback is asked unless X-Resource has named the window's client already.
void askFallbackUnlessNamed(ProbeSession& session, OwnerRequest& request, const ServerPids& known);
// Both at once, X-Resource's answer in hand.
OwnerRequest requestOwner(ProbeSession& session, xcb_window_t window, const ServerPids& known);

// The owner's pid: none for a window gone (nullopt), -1 inside for a standing window whose owner
// nobody names.
std::optional<std::int32_t> awaitOwner(const ProbeSession& session, const OwnerRequest& request,
                                       const ServerPids& serverPids);

// One window's owner on its own, in two rounds: its existence rides with its X-Resource request,
// the fallback follows only where X-Resource is silent.
std::optional<std::int32_t> ownerOf(ProbeSession& session, xcb_window_t window);

}  // namespace platform::x11
