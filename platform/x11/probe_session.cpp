// Opening the probe's session: one connection; atoms, X-Resource and the focus asked in one round.
#include "probe_session.h"

#include <xcb/res.h>

#include <cstdlib>
#include <utility>

#include "await_reply.h"
#include "reply_deadline.h"

namespace platform::x11 {

namespace {

std::shared_ptr<ProbeSession> open(const char* displayName) {
  auto session = std::make_shared<ProbeSession>();
  session->displayName = displayName;
  session->connection = connectQuietly(waitDeadline().atNs);
  xcb_connection_t* conn = session->connection.conn;
  if (!conn) return nullptr;

  xcb_prefetch_extension_data(conn, &xcb_res_id);
  auto atomsRequest = requestAtoms(conn);
  auto focus = xcb_get_input_focus(conn);
  auto atoms = awaitAtoms(conn, atomsRequest);
  if (auto reply = awaitReply(xcb_get_input_focus_reply, conn, focus))
    session->openingFocus = reply->focus;
  if (!atoms || !isAlive(session->connection)) return nullptr;
  // The atoms' replies came after the extension's, so this reads libxcb's cache without waiting.
  const xcb_query_extension_reply_t* xres = xcb_get_extension_data(conn, &xcb_res_id);

  session->atoms = *atoms;
  session->hasXRes = xres && xres->present;
  session->clientBits = ~xcb_get_setup(conn)->resource_id_mask;
  return session;
}

// Never destroyed: at exit the kernel closes the connection, and the report line, flushed after
// the static destructors, goes out without waiting for a shutdown and a close first.
std::shared_ptr<ProbeSession>& keptSession() {
  static auto* kept = new std::shared_ptr<ProbeSession>();
  return *kept;
}

}  // namespace

ProbeSession::~ProbeSession() { disconnect(connection); }

std::optional<xcb_window_t> takeOpeningFocus(ProbeSession& session) {
  return std::exchange(session.openingFocus, std::nullopt);
}

void forgetProbeSession() { keptSession() = nullptr; }

std::shared_ptr<ProbeSession> probeSession() {
  std::shared_ptr<ProbeSession>& current = keptSession();
  const char* displayName = std::getenv("DISPLAY");
  if (!displayName || !*displayName) {
    current = nullptr;
    return nullptr;
  }
  if (current && current->displayName == displayName && isAlive(current->connection))
    return current;
  // A server that missed a deadline of this run is not asked again: the run's time is spent.
  if (current && isStalled(current->connection.conn)) return nullptr;
  current = open(displayName);
  return current;
}

}  // namespace platform::x11
