// X11: the frontmost application is the active window's owner, found through the window manager.
#include <xcb/xcb.h>

#include "await_reply.h"
#include "client_pid.h"
#include "executable_path.h"
#include "pipe_guard.h"
#include "platform/platform.h"
#include "probe_session.h"
#include "property_read.h"

namespace platform {

struct RunningApp {
  xcb_window_t window = 0;
  std::int32_t pid = -1;
};

}  // namespace platform

namespace {

using x11::awaitProperty;
using x11::ProbeSession;
using x11::PropertyReply;
using x11::requestProperty;

// Parents deeper than this are a server gone strange, not a real window tree.
constexpr int kMaxDepth = 64;

// The requests that name a window's owner, all sent at once: the window's existence first,
// since X-Resource would answer for whichever client now holds a dead window's id.
struct OwnerRequest {
  xcb_window_t window = 0;
  xcb_get_window_attributes_cookie_t exists{0};
  x11::ServerPidRequest server;
  x11::WmPidRequest fallback;
};

OwnerRequest requestOwner(const ProbeSession& session, xcb_window_t window) {
  OwnerRequest request;
  request.window = window;
  request.exists = xcb_get_window_attributes(session.connection.conn, window);
  request.server = x11::requestServerPids(session, {&window, 1});
  request.fallback = x11::requestWmPids(session, {&window, 1});
  return request;
}

platform::AppRef awaitOwner(const ProbeSession& session, const OwnerRequest& request) {
  xcb_connection_t* conn = session.connection.conn;
  auto exists = x11::awaitReply(xcb_get_window_attributes_reply, conn, request.exists);
  auto serverPids = x11::awaitServerPids(session, request.server);
  auto fallback = x11::awaitWmPids(session, request.fallback);
  if (!exists) return nullptr;

  auto app = std::make_shared<platform::RunningApp>();
  app->window = request.window;
  if (auto pid = x11::serverPidOf(session, serverPids, request.window))
    app->pid = *pid;
  else if (!fallback.empty() && fallback[0])
    app->pid = *fallback[0];
  return app;
}

bool isRealWindow(const ProbeSession& session, xcb_window_t window) {
  return window != XCB_WINDOW_NONE && window != session.connection.root;
}

// Without an EWMH window manager: the focus, walked up to the child of the root holding it.
std::optional<xcb_window_t> focusedTopLevel(const ProbeSession& session, xcb_window_t focus) {
  xcb_connection_t* conn = session.connection.conn;
  if (focus == XCB_INPUT_FOCUS_POINTER_ROOT || !isRealWindow(session, focus)) return std::nullopt;
  xcb_window_t window = focus;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    auto tree = x11::awaitReply(xcb_query_tree_reply, conn, xcb_query_tree(conn, window));
    if (!tree || tree->root != session.connection.root || tree->parent == XCB_WINDOW_NONE)
      return std::nullopt;
    if (tree->parent == session.connection.root) return window;
    window = tree->parent;
  }
  return std::nullopt;
}

}  // namespace

namespace platform {

AppRef frontmostApplication() {
  x11::PipeGuard guard;
  std::shared_ptr<ProbeSession> session = x11::probeSession();
  if (!session) return nullptr;
  xcb_connection_t* conn = session->connection.conn;
  const x11::Atoms& atoms = session->atoms;
  xcb_window_t root = session->connection.root;

  auto checkCookie = requestProperty(conn, root, atoms.supportingWmCheck, XCB_ATOM_WINDOW, 1);
  auto activeCookie = requestProperty(conn, root, atoms.activeWindow, XCB_ATOM_WINDOW, 1);
  auto focusCookie = xcb_get_input_focus(conn);
  PropertyReply checkReply = awaitProperty(conn, checkCookie);
  PropertyReply activeReply = awaitProperty(conn, activeCookie);
  auto focus = x11::awaitReply(xcb_get_input_focus_reply, conn, focusCookie);

  // The window manager's own window must name itself: a stale id from a window manager that
  // is gone names nothing, or someone else's window.
  auto checkWindow = x11::readFirst32(checkReply.get(), XCB_ATOM_WINDOW);
  xcb_get_property_cookie_t verifyCookie{0};
  if (checkWindow)
    verifyCookie = requestProperty(conn, *checkWindow, atoms.supportingWmCheck, XCB_ATOM_WINDOW, 1);
  // Asked for at once, in case the window manager turns out to be there.
  auto active = x11::readFirst32(activeReply.get(), XCB_ATOM_WINDOW);
  std::optional<OwnerRequest> activeOwner;
  if (active && isRealWindow(*session, *active)) activeOwner = requestOwner(*session, *active);

  PropertyReply verify = awaitProperty(conn, verifyCookie);
  auto named = x11::readFirst32(verify.get(), XCB_ATOM_WINDOW);
  bool ewmhManager = checkWindow && named && *named == *checkWindow;
  AppRef fromActive = activeOwner ? awaitOwner(*session, *activeOwner) : nullptr;
  // A fresh window manager focuses its own window, so the focus says nothing while one runs.
  if (ewmhManager) return fromActive;

  if (!focus) return nullptr;
  auto topLevel = focusedTopLevel(*session, focus->focus);
  if (!topLevel) return nullptr;
  return awaitOwner(*session, requestOwner(*session, *topLevel));
}

std::int32_t processIdentifier(const RunningApp& app) { return app.pid; }

std::optional<std::string> bundlePath(const RunningApp& app) {
  return x11::executablePath(app.pid);
}

}  // namespace platform
