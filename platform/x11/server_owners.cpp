// Owners of windows named by id: one X-Resource request for all their clients, with each window's
// existence asked right after it, since X-Resource answers by the id's client bits and so would
// name whichever client now holds a dead window's slot. A window still there after the answer
// belonged to the answering client all along.
#include "server_owners.h"

#include <xcb/xcb.h>

#include <algorithm>

#include "await_reply.h"
#include "client_pid.h"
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

  xcb_connection_t* conn = session->connection.conn;
  ServerPidRequest server = requestServerPids(*session, asked);
  std::vector<xcb_get_window_attributes_cookie_t> exists;
  exists.reserve(asked.size());
  for (xcb_window_t w : asked) exists.push_back(xcb_get_window_attributes(conn, w));
  ServerPids pids = awaitServerPids(*session, server);
  std::vector<xcb_window_t> standing;
  for (std::size_t i = 0; i < asked.size(); ++i)
    if (awaitReply(xcb_get_window_attributes_reply, conn, exists[i])) standing.push_back(asked[i]);

  for (std::size_t i = 0; i < named.size(); ++i)
    if (std::ranges::binary_search(standing, named[i]))
      owners[i] = serverPidOf(*session, pids, named[i]);
  return owners;
}

}  // namespace platform::x11
