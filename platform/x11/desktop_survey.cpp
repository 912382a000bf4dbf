// The survey of the root window shared by the frontmost-application and window-list queries.
#include "desktop_survey.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "await_reply.h"
#include "property_read.h"

namespace platform::x11 {

namespace {

constexpr std::uint32_t kMaxListedWindows = 1u << 16;

std::vector<xcb_window_t> windowsOf(const xcb_get_property_reply_t* reply) {
  auto items = read32(reply, XCB_ATOM_WINDOW);
  return {items.begin(), items.end()};
}

// A window manager that keeps neither list (weston's) still marks the windows it manages with
// WM_STATE, as ICCCM asks: each child of the root that carries it, or else the child of it that
// does (the client inside the manager's frame), in the root's stacking order. Two rounds.
std::vector<xcb_window_t> markedClients(const ProbeSession& session,
                                        const std::vector<xcb_window_t>& topLevels) {
  xcb_connection_t* conn = session.connection.conn;
  const xcb_atom_t wmState = session.atoms.icccmState;
  if (!wmState) return {};
  std::vector<xcb_get_property_cookie_t> marks;
  std::vector<xcb_query_tree_cookie_t> trees;
  for (xcb_window_t w : topLevels) {
    marks.push_back(requestProperty(conn, w, wmState, wmState, 2));
    trees.push_back(xcb_query_tree(conn, w));
  }
  // Per top level: itself when marked, else the children to look at.
  std::vector<std::optional<xcb_window_t>> marked(topLevels.size());
  std::vector<std::vector<xcb_window_t>> inside(topLevels.size());
  std::vector<std::vector<xcb_get_property_cookie_t>> insideMarks(topLevels.size());
  for (std::size_t i = 0; i < topLevels.size(); ++i) {
    PropertyReply mark = awaitProperty(conn, marks[i]);
    auto tree = awaitReply(xcb_query_tree_reply, conn, trees[i]);
    if (readFirst32(mark.get(), wmState)) {
      marked[i] = topLevels[i];
      continue;
    }
    if (!tree) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    auto count = std::min(static_cast<std::size_t>(xcb_query_tree_children_length(tree.get())),
                          trailingBytes(tree.get()) / sizeof(xcb_window_t));
    inside[i].assign(children, children + count);
    for (xcb_window_t child : inside[i])
      insideMarks[i].push_back(requestProperty(conn, child, wmState, wmState, 2));
  }
  std::vector<xcb_window_t> clients;
  for (std::size_t i = 0; i < topLevels.size(); ++i) {
    for (std::size_t k = 0; k < inside[i].size(); ++k) {
      PropertyReply mark = awaitProperty(conn, insideMarks[i][k]);
      if (!marked[i] && readFirst32(mark.get(), wmState)) marked[i] = inside[i][k];
    }
    if (marked[i]) clients.push_back(*marked[i]);
  }
  return clients;
}

}  // namespace

std::unique_ptr<SurveyRequest> requestSurvey(const ProbeSession& session,
                                             std::optional<xcb_window_t> knownFocus) {
  xcb_connection_t* conn = session.connection.conn;
  xcb_window_t root = session.connection.root;
  const Atoms& a = session.atoms;
  auto r = std::make_unique<SurveyRequest>();
  r->check = requestProperty(conn, root, a.supportingWmCheck, XCB_ATOM_WINDOW, 1);
  r->active = requestProperty(conn, root, a.activeWindow, XCB_ATOM_WINDOW, 1);
  r->stacking =
      requestProperty(conn, root, a.clientListStacking, XCB_ATOM_WINDOW, kMaxListedWindows);
  r->desktop = requestProperty(conn, root, a.currentDesktop, XCB_ATOM_CARDINAL, 1);
  r->knownFocus = knownFocus;
  if (!knownFocus) r->focus = xcb_get_input_focus(conn);
  r->pids = requestServerPidsOfAllClients(session);
  return r;
}

DesktopSurvey awaitSurveyRoot(const ProbeSession& session, SurveyRequest& r) {
  xcb_connection_t* conn = session.connection.conn;
  DesktopSurvey s;
  PropertyReply check = awaitProperty(conn, r.check);
  PropertyReply active = awaitProperty(conn, r.active);
  PropertyReply stacking = awaitProperty(conn, r.stacking);
  PropertyReply desktop = awaitProperty(conn, r.desktop);
  auto focus = awaitReply(xcb_get_input_focus_reply, conn, r.focus);

  r.checkWindow = readFirst32(check.get(), XCB_ATOM_WINDOW);
  s.active = readFirst32(active.get(), XCB_ATOM_WINDOW);
  s.focus = r.knownFocus;
  if (focus) s.focus = focus->focus;
  s.currentDesktop = readFirst32(desktop.get(), XCB_ATOM_CARDINAL);
  s.managedWindows = windowsOf(stacking.get());
  r.hasStacking = !s.managedWindows.empty();
  // An atom the server never had names no property anywhere.
  r.stackingAbsent =
      !session.atoms.clientListStacking || (stacking && stacking->type == XCB_NONE);
  s.serverPids = awaitServerPids(session, r.pids);
  return s;
}

void continueSurvey(const ProbeSession& session, SurveyRequest& r) {
  xcb_connection_t* conn = session.connection.conn;
  xcb_window_t root = session.connection.root;
  // A stale id left by a window manager that is gone names nothing, or someone else's window.
  if (r.checkWindow)
    r.verify = requestProperty(conn, *r.checkWindow, session.atoms.supportingWmCheck,
                               XCB_ATOM_WINDOW, 1);
  // Long lists, each asked only where it may be read: the plain client list for a window manager
  // that keeps no stacking list, the root's children for a desktop without one.
  if (!r.hasStacking)
    r.clientList = requestProperty(conn, root, session.atoms.clientList, XCB_ATOM_WINDOW,
                                   kMaxListedWindows);
  // The root's children also where a window manager may keep no list at all.
  if (!r.checkWindow || !r.hasStacking) r.tree = xcb_query_tree(conn, root);
}

void awaitSurveyChecks(const ProbeSession& session, SurveyRequest& r, DesktopSurvey& s) {
  xcb_connection_t* conn = session.connection.conn;
  PropertyReply verify = awaitProperty(conn, r.verify);
  auto named = readFirst32(verify.get(), XCB_ATOM_WINDOW);
  s.managed = r.checkWindow && named && *named == *r.checkWindow;
  if (s.managed) s.wmCheckWindow = r.checkWindow;
  // A window manager that keeps no stacking list still keeps the plain one; order matters not.
  PropertyReply clientList = awaitProperty(conn, r.clientList);
  if (!r.hasStacking) s.managedWindows = windowsOf(clientList.get());
  r.keepsNoList = r.stackingAbsent &&
                  (!session.atoms.clientList || (clientList && clientList->type == XCB_NONE));
}

void requestRootChildrenIfStale(const ProbeSession& session, SurveyRequest& r,
                                const DesktopSurvey& s) {
  if (!s.managed && r.tree.sequence == 0 && isAlive(session.connection))
    r.tree = xcb_query_tree(session.connection.conn, session.connection.root);
}

void awaitRootChildren(const ProbeSession& session, SurveyRequest& r, DesktopSurvey& s) {
  xcb_connection_t* conn = session.connection.conn;
  if (auto tree = awaitReply(xcb_query_tree_reply, conn, r.tree)) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    auto count = std::min(static_cast<std::size_t>(xcb_query_tree_children_length(tree.get())),
                          trailingBytes(tree.get()) / sizeof(xcb_window_t));
    s.rootChildren.assign(children, children + count);
  }
  if (s.managed && r.keepsNoList) s.managedWindows = markedClients(session, s.rootChildren);
}

namespace {

// What an X11 app's madeBy names.
constexpr char kSurveyedApps = 0;

}  // namespace

platform::AppRef surveyedApp(std::int32_t pid, platform::posix::Deadline deadline,
                             const std::shared_ptr<ProbeSession>& session, DesktopSurvey survey) {
  auto app = std::make_shared<SurveyedApp>();
  app->pid = pid;
  app->deadline = deadline;
  app->madeBy = &kSurveyedApps;
  app->session = session;
  app->survey = std::move(survey);
  return app;
}

std::optional<DesktopSurvey> takeSurveyOf(const platform::RunningApp& app,
                                          const std::shared_ptr<ProbeSession>& session) {
  if (app.madeBy != &kSurveyedApps) return std::nullopt;
  const auto& surveyed = static_cast<const SurveyedApp&>(app);
  if (surveyed.session.lock() != session) return std::nullopt;
  return std::exchange(surveyed.survey, std::nullopt);
}

}  // namespace platform::x11
