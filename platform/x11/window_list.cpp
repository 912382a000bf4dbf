// X11: the top-level windows as descriptions; owners eagerly, everything else when first read.
#include <xcb/xcb.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "await_reply.h"
#include "client_pid.h"
#include "desktop_survey.h"
#include "pipe_guard.h"
#include "platform/platform.h"
#include "probe_session.h"
#include "property_read.h"
#include "window_details.h"

namespace platform {

const char* const kWindowOwnerPid = "kCGWindowOwnerPID";
const char* const kWindowLayer = "kCGWindowLayer";
const char* const kWindowAlpha = "kCGWindowAlpha";
const char* const kWindowBounds = "kCGWindowBounds";

}  // namespace platform

namespace {

using platform::Value;
using x11::ProbeSession;

// Shared by the deferred values of one list. Details are fetched for every window of the same
// owner at once: the caller that asks about one of a process's windows asks about all of them.
struct ListState {
  std::shared_ptr<ProbeSession> session;
  x11::ListContext context;
  std::vector<xcb_window_t> windows;
  std::vector<std::optional<std::int32_t>> pids;
  std::vector<std::optional<x11::WindowDetails>> details;

  const x11::WindowDetails& detailsOf(std::size_t index) {
    if (!details[index]) {
      x11::PipeGuard guard;
      std::vector<std::size_t> batch;
      for (std::size_t i = 0; i < windows.size(); ++i)
        if (!details[i] && (i == index || (pids[index] && pids[i] == pids[index])))
          batch.push_back(i);
      std::vector<xcb_window_t> ids;
      for (std::size_t i : batch) ids.push_back(windows[i]);
      auto fetched = x11::fetchWindowDetails(*session, context, ids);
      for (std::size_t k = 0; k < batch.size(); ++k) details[batch[k]] = fetched[k];
    }
    return *details[index];
  }
};

Value layerOf(const std::shared_ptr<ListState>& state, std::size_t i) {
  const x11::WindowDetails& d = state->detailsOf(i);
  return d.onScreen ? Value(d.layer) : Value();
}

Value alphaOf(const std::shared_ptr<ListState>& state, std::size_t i) {
  const x11::WindowDetails& d = state->detailsOf(i);
  return d.onScreen && d.alpha ? Value(*d.alpha) : Value();
}

Value boundsOf(const std::shared_ptr<ListState>& state, std::size_t i) {
  const x11::WindowDetails& d = state->detailsOf(i);
  if (!d.onScreen) return Value();
  return Value(Value::Dict{{platform::kBoundsWidth, Value(d.width)},
                           {platform::kBoundsHeight, Value(d.height)}});
}

std::vector<xcb_window_t> topmostFirst(const std::vector<xcb_window_t>& bottomToTop) {
  return {bottomToTop.rbegin(), bottomToTop.rend()};
}

}  // namespace

namespace platform {

std::optional<Value> copyOnScreenWindowList() {
  x11::PipeGuard guard;
  std::shared_ptr<ProbeSession> session = x11::probeSession();
  if (!session) return std::nullopt;
  std::optional<x11::DesktopSurvey> survey = x11::takeKeptSurvey(session);
  if (!survey) survey = x11::takeSurvey(*session);
  if (!x11::isAlive(session->connection)) return std::nullopt;

  auto state = std::make_shared<ListState>();
  state->session = session;
  state->context.managed = survey->managed;
  state->context.currentDesktop = survey->currentDesktop;
  state->windows = topmostFirst(survey->managed ? survey->managedWindows : survey->rootChildren);
  std::size_t count = state->windows.size();
  const x11::ServerPids& serverPids = survey->serverPids;

  std::vector<xcb_window_t> unanswered;
  std::vector<std::size_t> unansweredAt;
  for (std::size_t i = 0; i < count; ++i) {
    state->pids.push_back(x11::serverPidOf(*session, serverPids, state->windows[i]));
    if (!state->pids.back()) {
      unanswered.push_back(state->windows[i]);
      unansweredAt.push_back(i);
    }
  }
  if (!unanswered.empty()) {
    auto fallback = x11::awaitWmPids(*session, x11::requestWmPids(*session, unanswered));
    for (std::size_t k = 0; k < unanswered.size(); ++k) state->pids[unansweredAt[k]] = fallback[k];
  }
  if (!x11::isAlive(session->connection)) return std::nullopt;
  state->details.resize(count);

  Value::List list;
  list.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Value::Dict description;
    if (state->pids[i]) description.emplace(kWindowOwnerPid, Value(*state->pids[i]));
    description.emplace(kWindowLayer, Value::deferred([state, i] { return layerOf(state, i); }));
    description.emplace(kWindowAlpha, Value::deferred([state, i] { return alphaOf(state, i); }));
    description.emplace(kWindowBounds, Value::deferred([state, i] { return boundsOf(state, i); }));
    list.push_back(Value(std::move(description)));
  }
  return Value(std::move(list));
}

}  // namespace platform
