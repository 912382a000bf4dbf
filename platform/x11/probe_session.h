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

// The session for the current DISPLAY, opened on first use and kept while it stays healthy;
// null when no display can be reached. Holders keep a closed session's memory alive. The caller
// has set the deadline of its waits (setWaitDeadline), the connection's own included.
std::shared_ptr<ProbeSession> probeSession();

// Drops the kept session, so the next call connects afresh (a test's server may have been
// replaced by another on the same display number).
void forgetProbeSession();

// The focus as the session's opening round found it, once: the first survey needs no request of
// its own for it, so its other questions can depend on it.
std::optional<xcb_window_t> takeOpeningFocus(ProbeSession& session);

// Parents deeper than this are a server gone strange, not a real window tree.
inline constexpr int kMaxTreeDepth = 64;

// The same client's windows share these bits.
inline std::uint32_t clientOf(const ProbeSession& session, xcb_window_t window) {
  return window & session.clientBits;
}

}  // namespace platform::x11
