// Process identifiers of windows' owners: X-Resource first, _NET_WM_PID only where it is silent.
#pragma once

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "probe_session.h"
#include "property_read.h"

namespace platform::x11 {

// One QueryClientIds request for every client owning one of the windows. X-Resource resolves
// by the XID's client bits, so callers make sure a window still exists before trusting it.
struct ServerPidRequest {
  xcb_res_query_client_ids_cookie_t cookie{0};
};

ServerPidRequest requestServerPids(const ProbeSession& session,
                                   std::span<const xcb_window_t> windows);

// The same for every client of the server: needs no window ids, so it can ride with the first
// questions of a run.
ServerPidRequest requestServerPidsOfAllClients(const ProbeSession& session);

// Client bits to process identifier, for the clients the server knows a local PID of.
using ServerPids = std::map<std::uint32_t, std::int32_t>;
ServerPids awaitServerPids(const ProbeSession& session, ServerPidRequest request);

std::optional<std::int32_t> serverPidOf(const ProbeSession& session, const ServerPids& pids,
                                        xcb_window_t window);

// The fallback: _NET_WM_PID, trusted only when WM_CLIENT_MACHINE names this host.
struct WmPidRequest {
  std::vector<xcb_get_property_cookie_t> pids;
  std::vector<xcb_get_property_cookie_t> machines;
};

// The first request of a session interns the atoms it needs first, a round trip of its own.
WmPidRequest requestWmPids(ProbeSession& session, std::span<const xcb_window_t> windows);

// One answer per window, in the order asked.
std::vector<std::optional<std::int32_t>> awaitWmPids(const ProbeSession& session,
                                                     const WmPidRequest& request);

}  // namespace platform::x11
