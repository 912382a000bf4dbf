// Owners of windows named by id: one X-Resource request for all their clients, with each window's
// existence asked right after it, since X-Resource answers by the id's client bits and so would
// name whichever client now holds a dead window's slot. A window still there after the answer
// belonged to the answering client all along.
#include "server_owners.h"

#include <xcb/xcb.h>

#include <algorithm>

#include "await_reply.h"
#include "client_pid.h"
#include "owner_request.h"
#include "pipe_guard.h"
#include "probe_session.h"
#include "property_read.h"

namespace platform::x11 {

namespace {

// The root's active window, when it names one other than the root; a round trip of its own,
// asked only when a compositor needs it.
xcb_window_t rootsActiveWindow(const ProbeSession& session) {
  xcb_connection_t* conn = session.connection.conn;
  PropertyReply reply =
      awaitProperty(conn, requestProperty(conn, session.connection.root, session.atoms.activeWindow,
                                          XCB_ATOM_WINDOW, 1));
  std::optional<std::uint32_t> active = readFirst32(reply.get(), XCB_ATOM_WINDOW);
  if (!active || *active == session.connection.root) return XCB_WINDOW_NONE;
  return *active;
}

}  // namespace

OwnerRequest requestExistence(const ProbeSession& session, xcb_window_t window) {
  OwnerRequest request;
  request.window = window;
  request.exists = xcb_get_window_attributes(session.connection.conn, window);
  return request;
}

void askFallbackUnlessNamed(ProbeSession& session, OwnerRequest& request, const ServerPids& known) {
  if (!serverPidOf(session, known, request.window))
    request.fallback = requestWmPids(session, {&request.window, 1});
}

OwnerRequest requestOwner(ProbeSession& session, xcb_window_t window, const ServerPids& known) {
  OwnerRequest request = requestExistence(session, window);
  askFallbackUnlessNamed(session, request, known);
  return request;
}

std::optional<std::int32_t> awaitOwner(const ProbeSession& session, const OwnerRequest& request,
                                       const ServerPids& serverPids) {
  auto exists =
      awaitReply(xcb_get_window_attributes_reply, session.connection.conn, request.exists);
  auto fallback = awaitWmPids(session, request.fallback);
  if (!exists) return std::nullopt;
  if (auto pid = serverPidOf(session, serverPids, request.window)) return pid;
  return fallback.empty() || !fallback[0] ? -1 : *fallback[0];
}

std::optional<std::int32_t> ownerOf(ProbeSession& session, xcb_window_t window) {
  auto server = requestServerPids(session, {&window, 1});
  OwnerRequest request = requestExistence(session, window);
  auto serverPids = awaitServerPids(session, server);
  askFallbackUnlessNamed(session, request, serverPids);
  return awaitOwner(session, request, serverPids);
}

void addPosition(OwnersByPosition& o, std::optional<std::uint32_t> id) {
  o.askedAs.emplace_back();
  if (!id) return;
  o.askedAs.back() = o.ids.size();
  o.ids.push_back(*id);
}

void resolveOwners(OwnersByPosition& o, const OwnerLookup& ownersOf) {
  if (!o.ids.empty()) o.owners = ownersOf(o.ids);
}

std::int32_t ownerAt(const OwnersByPosition& o, std::size_t position) {
  if (position >= o.askedAs.size()) return 0;
  const std::optional<std::size_t>& at = o.askedAs[position];
  if (!at || *at >= o.owners.size() || !o.owners[*at] || *o.owners[*at] <= 0) return 0;
  return *o.owners[*at];
}

std::vector<std::optional<std::int32_t>> serverOwnersOf(std::span<const std::uint32_t> windows,
                                                        Deadline deadline) {
  std::vector<std::optional<std::int32_t>> owners(windows.size());
  if (windows.empty()) return owners;
  PipeGuard guard;
  setWaitDeadline(deadline);
  std::shared_ptr<ProbeSession> session = probeSession();
  if (!session || !session->hasXRes) return owners;
  SocketCutAtDeadline cut(session->connection, deadline);

  std::vector<xcb_window_t> named(windows.begin(), windows.end());
  if (std::ranges::find(named, kRootsActiveWindow) != named.end())
    std::ranges::replace(named, xcb_window_t{kRootsActiveWindow}, rootsActiveWindow(*session));
  std::vector<xcb_window_t> asked = named;
  std::erase(asked, xcb_window_t{XCB_WINDOW_NONE});
  std::ranges::sort(asked);
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());

  ServerPidRequest server = requestServerPids(*session, asked);
  std::vector<OwnerRequest> exists;
  exists.reserve(asked.size());
  for (xcb_window_t w : asked) exists.push_back(requestExistence(*session, w));
  ServerPids pids = awaitServerPids(*session, server);
  std::vector<xcb_window_t> standing;
  for (const OwnerRequest& r : exists)
    if (awaitOwner(*session, r, pids)) standing.push_back(r.window);

  for (std::size_t i = 0; i < named.size(); ++i)
    if (std::ranges::binary_search(standing, named[i]))
      owners[i] = serverPidOf(*session, pids, named[i]);
  return owners;
}

}  // namespace platform::x11
