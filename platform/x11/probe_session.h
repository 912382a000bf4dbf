// The probe's X connection and what it learns once per connection: atoms, X-Resource, id layout.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "atoms.h"
#include "connection.h"

namespace platform::x11 {

struct ProbeSession {
  Connection connection;
  Atoms atoms;
  std::optional<WmPidAtoms> wmPidAtoms;  // see requestWmPids
  bool hasXRes = false;
  // The bits of an XID that name its client; the rest count that client's resources.
  std::uint32_t clientBits = 0;
  std::string displayName;
  // The input focus, asked with the atoms, for the first survey to take (see takeOpeningFocus).
  std::optional<xcb_window_t> openingFocus;

  ProbeSession() = default;
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;
  ~ProbeSession();
};

// The probe answers within a second whatever the server does: the waits of its run, the
// connection's included, last this long in all.
inline constexpr std::int64_t kRunBudgetNs = 800'000'000;

// The session for the current DISPLAY, opened on first use and kept while it stays healthy;
// null when no display can be reached. Holders keep a closed session's memory alive. The first
// call sets the run's budget of waiting for the server (less where a compositor was asked
// first), which every later wait draws on.
std::shared_ptr<ProbeSession> probeSession(std::int64_t runBudgetNs = kRunBudgetNs);

// Drops the kept session, the run's budget and its frontmost process, so the next call connects
// afresh with a new budget (a test's server may have been replaced by another on the same display
// number).
void forgetProbeSession();

// The focus as the session's opening round found it, once: the first survey needs no request of
// its own for it, so its other questions can depend on it.
std::optional<xcb_window_t> takeOpeningFocus(ProbeSession& session);

// The process the run's last frontmost-application query found, absent before one and when it
// found none: the window list describes that process's windows only, all the window rule reads.
void setFrontmostPid(std::optional<std::int32_t> pid);
std::optional<std::int32_t> frontmostPid();

// The same client's windows share these bits.
inline std::uint32_t clientOf(const ProbeSession& session, xcb_window_t window) {
  return window & session.clientBits;
}

}  // namespace platform::x11
