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
#include "x11_backend.h"

namespace {

using platform::Value;
using x11::ProbeSession;

enum class DeferredKey : std::uint32_t { kLayer, kAlpha, kBounds };
constexpr std::size_t kDeferredKeys = 3;

struct ListState;

// What one deferred value computes. Trivially copyable and two words long, so std::function
// holds it inline rather than allocating.
struct DeferredReading {
  ListState* state;
  std::uint32_t index;
  DeferredKey key;
  Value operator()() const;
};

// Shared by the deferred values of one list. Details are fetched for every window of the same
// owner at once: the caller that asks about one of a process's windows asks about all of them.
struct ListState {
  std::shared_ptr<ProbeSession> session;
  x11::ListContext context;
  std::vector<xcb_window_t> windows;
  std::vector<std::optional<std::int32_t>> pids;
  std::vector<std::optional<x11::WindowDetails>> details;
  // kDeferredKeys cells per window, sized once: the list's values point into it.
  std::vector<platform::DeferredValue> cells;
  // Asked ahead by the frontmost-application query, for the batch it expects to come first.
  std::shared_ptr<x11::DetailsRequest> prefetched;

  const x11::WindowDetails& detailsOf(std::size_t index) {
    if (!details[index]) {
      x11::PipeGuard guard;
      std::vector<std::size_t> batch;
      for (std::size_t i = 0; i < windows.size(); ++i)
        if (!details[i] && (i == index || (pids[index] && pids[i] == pids[index])))
          batch.push_back(i);
      std::vector<xcb_window_t> ids;
      for (std::size_t i : batch) ids.push_back(windows[i]);
      std::vector<x11::WindowDetails> fetched;
      if (prefetched && x11::windowsAsked(*prefetched) == ids)
        fetched = x11::awaitWindowDetails(*session, context, *prefetched);
      else
        fetched = x11::fetchWindowDetails(*session, context, ids);
      prefetched = nullptr;
      for (std::size_t k = 0; k < batch.size(); ++k) details[batch[k]] = fetched[k];
    }
    return *details[index];
  }
};

Value DeferredReading::operator()() const {
  const x11::WindowDetails& d = state->detailsOf(index);
  if (!d.onScreen) return Value();
  switch (key) {
    case DeferredKey::kLayer:
      return Value(d.layer);
    case DeferredKey::kAlpha:
      return d.alpha ? Value(*d.alpha) : Value();
    case DeferredKey::kBounds:
      return Value(Value::Dict{{platform::kBoundsWidth, Value(d.width)},
                               {platform::kBoundsHeight, Value(d.height)}});
  }
  return Value();
}

// Like Value::deferred, but the cell lives in the list's state and the value shares the state's
// ownership, so a window costs no allocation per deferred key.
Value deferredValue(const std::shared_ptr<ListState>& state, std::size_t index, DeferredKey key) {
  platform::DeferredValue& cell =
      state->cells[index * kDeferredKeys + static_cast<std::size_t>(key)];
  cell.compute = DeferredReading{state.get(), static_cast<std::uint32_t>(index), key};
  Value v;
  v.data = std::shared_ptr<platform::DeferredValue>(state, &cell);
  return v;
}

std::vector<xcb_window_t> topmostFirst(const std::vector<xcb_window_t>& bottomToTop) {
  return {bottomToTop.rbegin(), bottomToTop.rend()};
}

}  // namespace

namespace x11 {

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
  if (survey->managed) state->prefetched = survey->prefetched;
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
  state->cells.resize(count * kDeferredKeys);

  Value::List list;
  list.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Value::Dict description;
    if (state->pids[i]) description.emplace(platform::kWindowOwnerPid, Value(*state->pids[i]));
    description.emplace(platform::kWindowLayer, deferredValue(state, i, DeferredKey::kLayer));
    description.emplace(platform::kWindowAlpha, deferredValue(state, i, DeferredKey::kAlpha));
    description.emplace(platform::kWindowBounds, deferredValue(state, i, DeferredKey::kBounds));
    list.push_back(Value(std::move(description)));
  }
  return Value(std::move(list));
}

}  // namespace x11
