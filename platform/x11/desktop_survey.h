// What the root window says about the desktop, asked in two pipelined rounds (a third only for a
// stale check window): the window manager's check, the active window, the focus, the stacking
// list and every client's process identifier; then the check verified, with the longer lists only
// where they may be read. This file builds and reads the requests; queries.cpp sends the rounds.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client_pid.h"
#include "platform/linux_shared/running_app.h"
#include "probe_session.h"
#include "property_read.h"
#include "window_description.h"

namespace platform::x11 {

struct DesktopSurvey {
  // An EWMH window manager runs: its check window exists and names itself.
  bool managed = false;
  std::optional<xcb_window_t> wmCheckWindow;  // that window, while one runs
  std::optional<xcb_window_t> active;         // _NET_ACTIVE_WINDOW as set, unchecked
  std::optional<xcb_window_t> focus;          // the input focus as reported
  std::optional<std::uint32_t> currentDesktop;
  std::vector<xcb_window_t> managedWindows;  // bottom to top
  std::vector<xcb_window_t> rootChildren;    // bottom to top
  ServerPids serverPids;                     // every client's the server knows
  // Details asked ahead for the windows of the active window's owner, topmost first, in the
  // frontmost-application query's second round; the window list's first batch uses them when it
  // asks about exactly those windows.
  std::shared_ptr<DetailsRequest> prefetched;
  // Their descriptions, once the frontmost query has awaited them (through Xwayland).
  std::optional<std::vector<WindowDescription>> prefetchedDescriptions;
};

struct SurveyRequest {
  xcb_get_property_cookie_t check{0}, active{0}, stacking{0}, desktop{0};
  xcb_get_input_focus_cookie_t focus{0};
  xcb_query_tree_cookie_t tree{0};
  std::optional<xcb_window_t> knownFocus;  // the focus, when the caller had it already
  std::optional<xcb_window_t> checkWindow;
  bool hasStacking = false;
  bool stackingAbsent = false;  // the root has no stacking list at all (not an empty one)
  bool keepsNoList = false;     // nor a plain client list: a manager that only marks (weston)
  xcb_get_property_cookie_t verify{0}, clientList{0};
  ServerPidRequest pids;
};

// The survey's requests and their reading; queries.cpp places them in its rounds.
// First round: the root's properties, the focus (unless known) and the clients' owners.
std::unique_ptr<SurveyRequest> requestSurvey(const ProbeSession& session,
                                             std::optional<xcb_window_t> knownFocus = {});
DesktopSurvey awaitSurveyRoot(const ProbeSession& session, SurveyRequest& request);

// Second round, sent once the first is in: the check window verified, the plain client list
// where there is no stacking list, the root's children where there is no check window.
void continueSurvey(const ProbeSession& session, SurveyRequest& request);
void awaitSurveyChecks(const ProbeSession& session, SurveyRequest& request, DesktopSurvey& survey);

// A third round only when the check window was found stale: the root's children, asked now; they
// are read by awaitRootChildren whichever round asked them.
void requestRootChildrenIfStale(const ProbeSession& session, SurveyRequest& request,
                                const DesktopSurvey& survey);
void awaitRootChildren(const ProbeSession& session, SurveyRequest& request, DesktopSurvey& survey);

// The app the frontmost-application query returns, with its survey, on its session, for the
// window list of the same run, which then needs no round trip of its own. The survey serves the
// first list only; a later one, or one on another session, surveys afresh.
struct SurveyedApp : platform::RunningApp {
  std::weak_ptr<ProbeSession> session;
  mutable std::optional<DesktopSurvey> survey;
};

// The app of process pid (-1: unknown), with the run's deadline and the survey that found it.
platform::AppRef surveyedApp(std::int32_t pid, platform::posix::Deadline deadline,
                             const std::shared_ptr<ProbeSession>& session, DesktopSurvey survey);

// The survey the app's frontmost query left for this session, once.
std::optional<DesktopSurvey> takeSurveyOf(const platform::RunningApp& app,
                                          const std::shared_ptr<ProbeSession>& session);

}  // namespace platform::x11
