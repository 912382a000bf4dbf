// X11: the frontmost process's top-level windows as descriptions.
#include <xcb/xcb.h>

#include <memory>
#include <vector>

#include "client_pid.h"
#include "desktop_survey.h"
#include "pipe_guard.h"
#include "platform/platform.h"
#include "probe_session.h"
#include "window_description.h"
#include "x11_backend.h"

namespace {

namespace x11 = platform::x11;

using platform::Value;

Value describe(std::int32_t pid, const x11::WindowDetails& d) {
  Value::Dict description;
  description.emplace(platform::kWindowOwnerPid, Value(pid));
  // A window gone or off screen has no layer and no bounds: no reading of it passes.
  if (!d.onScreen) return Value(std::move(description));
  description.emplace(platform::kWindowLayer, Value(d.layer));
  if (d.alpha) description.emplace(platform::kWindowAlpha, Value(*d.alpha));
  description.emplace(platform::kWindowBounds,
                      Value(Value::Dict{{platform::kBoundsWidth, Value(d.width)},
                                        {platform::kBoundsHeight, Value(d.height)}}));
  return Value(std::move(description));
}

}  // namespace

namespace platform::x11 {

std::optional<Value> copyOnScreenWindowList() {
  PipeGuard guard;
  std::shared_ptr<ProbeSession> session = probeSession();
  if (!session) return std::nullopt;
  std::optional<std::int32_t> front = frontmostPid();
  if (!front) return Value(Value::List{});
  std::optional<DesktopSurvey> survey = takeKeptSurvey(session);
  if (!survey) survey = takeSurvey(*session);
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
  std::vector<WindowDetails> details;
  if (survey->managed && survey->prefetched && windowsAsked(*survey->prefetched) == owned)
    details = awaitWindowDetails(*session, context, *survey->prefetched);
  else if (!owned.empty())
    details = fetchWindowDetails(*session, context, owned);
  if (!isAlive(session->connection)) return std::nullopt;

  Value::List list;
  list.reserve(owned.size());
  for (std::size_t i = 0; i < owned.size(); ++i) list.push_back(describe(*front, details[i]));
  return Value(std::move(list));
}

}  // namespace platform::x11
