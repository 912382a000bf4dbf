// X11: the probe's questions, and the rounds each is asked in, in order; the other files build and
// read the requests. The frontmost application is the active window's owner, found through the
// window manager; the window list is that process's top-level windows as descriptions.
//
// The frontmost query (findFrontmost), on the session's opening round (atoms, X-Resource, the
// focus: probe_session.cpp):
//   1. the survey's root properties, the focus's details in case it is the active window, every
//      client's owner through X-Resource;
//   2. the survey's checks; the active window's process's windows' details, for the window list;
//      the active window's existence and, where X-Resource is silent, its _NET_WM_PID;
//   3. only for a stale check window, the root's children;
//   then, only without a window manager, the focus walked up (a round per level) and its owner.
// The window list (copyOnScreenWindowList) reads the frontmost query's survey, or surveys anew
// (surveyAlone), then asks _NET_WM_PID where X-Resource is silent and the windows' details in
// their rounds (window_description.cpp), unless the frontmost query asked them ahead.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "await_reply.h"
#include "client_pid.h"
#include "desktop_survey.h"
#include "owner_request.h"
#include "pipe_guard.h"
#include "platform/linux_shared/running_app.h"
#include "platform/linux_shared/window_facts.h"
#include "platform/platform.h"
#include "probe_session.h"
#include "property_read.h"
#include "window_description.h"
#include "x11_backend.h"

namespace {

namespace x11 = platform::x11;

using platform::Value;
using x11::ProbeSession;

// An X server under a Wayland compositor: the session the tools were started in says so.
bool underXwayland() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && *display;
}

bool isRealWindow(const ProbeSession& session, xcb_window_t window) {
  return window != XCB_WINDOW_NONE && window != session.connection.root;
}

// Without an EWMH window manager: the focus, walked up to the child of the root holding it.
std::optional<xcb_window_t> focusedTopLevel(const ProbeSession& session, xcb_window_t focus) {
  xcb_connection_t* conn = session.connection.conn;
  if (focus == XCB_INPUT_FOCUS_POINTER_ROOT || !isRealWindow(session, focus)) return std::nullopt;
  xcb_window_t window = focus;
  for (int depth = 0; depth < x11::kMaxTreeDepth; ++depth) {
    auto tree = x11::awaitReply(xcb_query_tree_reply, conn, xcb_query_tree(conn, window));
    if (!tree || tree->root != session.connection.root || tree->parent == XCB_WINDOW_NONE)
      return std::nullopt;
    if (tree->parent == session.connection.root) return window;
    window = tree->parent;
  }
  return std::nullopt;
}

// The window list's first question is about every window of the frontmost application's
// process (copyOnScreenWindowList below): the managed windows, topmost first, that X-Resource
// puts in the active window's process. When those are just the focused window, asked already,
// its next round (the frame above it) rides in this one instead.
std::shared_ptr<x11::DetailsRequest> prefetchOwnerWindows(
    const ProbeSession& session, const x11::DesktopSurvey& survey, xcb_window_t active,
    const std::shared_ptr<x11::DetailsRequest>& early) {
  auto pid = x11::serverPidOf(session, survey.serverPids, active);
  if (!pid) return nullptr;
  std::vector<xcb_window_t> windows;
  for (auto it = survey.managedWindows.rbegin(); it != survey.managedWindows.rend(); ++it)
    if (x11::serverPidOf(session, survey.serverPids, *it) == pid) windows.push_back(*it);
  if (windows.empty()) return nullptr;
  if (early && x11::windowsAsked(*early) == windows) {
    // The list reads it with this same context: it uses what was asked ahead only when managed.
    x11::advanceWindowDetails(session, x11::ListContext{true, survey.currentDesktop}, *early);
    return early;
  }
  return x11::requestWindowDetails(session, windows);
}

// Whether the active window is on screen as X describes it (viewable, WM_STATE Normal, not
// hidden, overlapping the screen). Its process's windows were most often asked ahead, and the
// window list reads the same descriptions, so this waits for rounds the probe waits for anyway.
bool activeWindowOnScreen(const ProbeSession& session, x11::DesktopSurvey& survey,
                          xcb_window_t active) {
  const x11::ListContext context{true, survey.currentDesktop};
  if (survey.prefetched) {
    const std::vector<xcb_window_t>& asked = x11::windowsAsked(*survey.prefetched);
    auto at = std::find(asked.begin(), asked.end(), active);
    if (at != asked.end()) {
      survey.prefetchedDescriptions = x11::awaitWindowDetails(session, context, *survey.prefetched);
      return (*survey.prefetchedDescriptions)[static_cast<std::size_t>(at - asked.begin())].onScreen;
    }
  }
  return x11::fetchWindowDetails(session, context, {&active, 1}).at(0).onScreen;
}

// The survey's rounds with nothing else asked.
x11::DesktopSurvey surveyAlone(const ProbeSession& session) {
  auto request = x11::requestSurvey(session);
  x11::DesktopSurvey survey = x11::awaitSurveyRoot(session, *request);
  x11::continueSurvey(session, *request);
  x11::awaitSurveyChecks(session, *request, survey);
  x11::requestRootChildrenIfStale(session, *request, survey);
  x11::awaitRootChildren(session, *request, survey);
  return survey;
}

platform::AppRef findFrontmost(const std::shared_ptr<ProbeSession>& session,
                               x11::Deadline deadline) {
  // Round 1.
  std::optional<xcb_window_t> focus = x11::takeOpeningFocus(*session);
  auto request = x11::requestSurvey(*session, focus);
  // The focused window is most often the active one, its process's only window: its details
  // ride in this round, in case.
  std::shared_ptr<x11::DetailsRequest> early;
  if (focus && isRealWindow(*session, *focus))
    early = x11::requestWindowDetails(*session, {&*focus, 1});
  x11::DesktopSurvey survey = x11::awaitSurveyRoot(*session, *request);
  std::optional<xcb_window_t> active;
  if (survey.active && isRealWindow(*session, *survey.active)) active = survey.active;
  // Round 2. In case the window manager turns out to be there, the details the window list will
  // want first; whether the active window still exists.
  std::optional<x11::OwnerRequest> activeOwner;
  if (active) survey.prefetched = prefetchOwnerWindows(*session, survey, *active, early);
  x11::continueSurvey(*session, *request);
  // When the active window is the focused one, its own round, asked after X-Resource's question,
  // has told already whether it still stood once X-Resource answered.
  std::optional<bool> activeStood;
  if (active && survey.prefetched) activeStood = x11::answeredAlive(*survey.prefetched, *active);
  if (active && !activeStood.has_value())
    activeOwner = x11::requestOwner(*session, *active, survey.serverPids);
  x11::awaitSurveyChecks(*session, *request, survey);
  // Round 3, rarely.
  x11::requestRootChildrenIfStale(*session, *request, survey);
  x11::awaitRootChildren(*session, *request, survey);
  // The active window's owner: none for a window gone, -1 for one whose owner nobody names.
  std::optional<std::int32_t> fromActive;
  if (activeOwner)
    fromActive = x11::awaitOwner(*session, *activeOwner, survey.serverPids);
  else if (activeStood.value_or(false))
    fromActive = x11::serverPidOf(*session, survey.serverPids, *active).value_or(-1);
  if (!x11::isAlive(session->connection)) return nullptr;

  // The window list of the same run reads this survey, until the same deadline.
  auto keep = [&](std::optional<std::int32_t> owner) -> platform::AppRef {
    if (!owner) return nullptr;
    return x11::surveyedApp(*owner, deadline, session, std::move(survey));
  };

  // A fresh window manager focuses its own window, so the focus says nothing while one runs.
  // Nor is a window the window manager made itself (its check window's client) an application's:
  // a compositor hosting X clients names its own window active while one of its own clients has
  // the keys.
  if (survey.managed) {
    if (active && survey.wmCheckWindow &&
        x11::clientOf(*session, *active) == x11::clientOf(*session, *survey.wmCheckWindow))
      return nullptr;
    // Through Xwayland the compositor decides the focus, and its X11 window manager may leave
    // _NET_ACTIVE_WINDOW on an X11 window after a native one took over, or after it moved on to
    // a workspace or minimized the window. The X side proves no more than this: the input focus
    // is on a window of the active window's client, and that window is on screen.
    if (active && underXwayland()) {
      if (!survey.focus || !isRealWindow(*session, *survey.focus) ||
          *survey.focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
          x11::clientOf(*session, *survey.focus) != x11::clientOf(*session, *active))
        return nullptr;
      if (fromActive && !activeWindowOnScreen(*session, survey, *active)) return nullptr;
      if (!x11::isAlive(session->connection)) return nullptr;
    }
    return keep(fromActive);
  }
  // Without a window manager: the focus's top-level window, then its owner.
  if (!survey.focus) return nullptr;
  auto topLevel = focusedTopLevel(*session, *survey.focus);
  if (!topLevel) return nullptr;
  return keep(x11::ownerOf(*session, *topLevel));
}

}  // namespace

namespace platform::x11 {

platform::AppRef frontmostApplication(const linux_desktop::ProbeDeadlines& by) {
  PipeGuard guard;
  setWaitDeadline(by.desktop);
  std::shared_ptr<ProbeSession> session = probeSession();
  if (!session) return nullptr;
  SocketCutAtDeadline cut(session->connection, by.desktop);
  return findFrontmost(session, by.desktop);
}

std::optional<Value> copyOnScreenWindowList(const platform::RunningApp& app) {
  PipeGuard guard;
  setWaitDeadline(app.deadline);
  std::shared_ptr<ProbeSession> session = probeSession();
  if (!session) return std::nullopt;
  if (app.pid <= 0) return Value(Value::List{});
  SocketCutAtDeadline cut(session->connection, app.deadline);
  const std::int32_t front = app.pid;
  std::optional<DesktopSurvey> survey = takeSurveyOf(app, session);
  if (!survey) survey = surveyAlone(*session);
  if (!isAlive(session->connection)) return std::nullopt;

  const std::vector<xcb_window_t>& stacked =
      survey->managed ? survey->managedWindows : survey->rootChildren;
  std::vector<xcb_window_t> windows(stacked.rbegin(), stacked.rend());  // topmost first
  // X-Resource names the owners; _NET_WM_PID is asked only where it is silent.
  std::vector<std::optional<std::int32_t>> pids;
  pids.reserve(windows.size());
  std::vector<xcb_window_t> unanswered;
  std::vector<std::size_t> unansweredAt;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    pids.push_back(serverPidOf(*session, survey->serverPids, windows[i]));
    if (!pids.back()) {
      unanswered.push_back(windows[i]);
      unansweredAt.push_back(i);
    }
  }
  if (!unanswered.empty()) {
    auto fallback = awaitWmPids(*session, requestWmPids(*session, unanswered));
    for (std::size_t k = 0; k < unanswered.size(); ++k) pids[unansweredAt[k]] = fallback[k];
    if (!isAlive(session->connection)) return std::nullopt;
  }
  std::vector<xcb_window_t> owned;
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (pids[i] == front) owned.push_back(windows[i]);

  ListContext context{survey->managed, survey->currentDesktop};
  std::vector<WindowDescription> details;
  if (survey->managed && survey->prefetched && windowsAsked(*survey->prefetched) == owned)
    details = survey->prefetchedDescriptions
                  ? std::move(*survey->prefetchedDescriptions)
                  : awaitWindowDetails(*session, context, *survey->prefetched);
  else if (!owned.empty())
    details = fetchWindowDetails(*session, context, owned);
  if (!isAlive(session->connection)) return std::nullopt;

  Value::List list;
  list.reserve(owned.size());
  for (std::size_t i = 0; i < owned.size(); ++i) list.push_back(linux_desktop::describeWindow(windowFacts(front, details[i])));
  return Value(std::move(list));
}

}  // namespace platform::x11
