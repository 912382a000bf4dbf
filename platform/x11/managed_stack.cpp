// The root's stacking list and active window, asked together: one round trip.
#include "managed_stack.h"

#include <xcb/xcb.h>

#include <memory>

#include "pipe_guard.h"
#include "probe_session.h"
#include "property_read.h"
#include "reply_deadline.h"

namespace platform::x11 {

namespace {

// As many as the window list reads (desktop_survey.cpp).
constexpr std::uint32_t kMaxStacked = 1u << 16;

}  // namespace

std::optional<ManagedStack> managedStack(platform::posix::Deadline deadline) {
  PipeGuard guard;
  setWaitDeadline(deadline);
  std::shared_ptr<ProbeSession> session = probeSession();
  if (!session) return std::nullopt;
  SocketCutAtDeadline cut(session->connection, deadline);
  xcb_connection_t* conn = session->connection.conn;
  const xcb_window_t root = session->connection.root;
  const xcb_get_property_cookie_t stackingAsked =
      requestProperty(conn, root, session->atoms.clientListStacking, XCB_ATOM_WINDOW, kMaxStacked);
  const xcb_get_property_cookie_t activeAsked =
      requestProperty(conn, root, session->atoms.activeWindow, XCB_ATOM_WINDOW, 1);
  PropertyReply stacking = awaitProperty(conn, stackingAsked);
  PropertyReply active = awaitProperty(conn, activeAsked);
  // An atom the server never had names no property: no request went out, and no list is kept.
  const bool stackingKnown = session->atoms.clientListStacking != XCB_ATOM_NONE;
  if ((stackingKnown && !stacking) || (stacking && stacking->bytes_after > 0)) return std::nullopt;
  ManagedStack stack;
  const auto listed = read32(stacking.get(), XCB_ATOM_WINDOW);
  stack.windows.assign(listed.begin(), listed.end());
  const std::optional<std::uint32_t> named = readFirst32(active.get(), XCB_ATOM_WINDOW);
  if (named && *named != root) stack.active = *named;
  return stack;
}

}  // namespace platform::x11
