// The Hyprland backend's state, all of it: the socket the check trusted, the connection it opened,
// and the last session read.
#pragma once

#include <optional>
#include <string>

#include "reply_decoding.h"

namespace platform::hyprland {

struct State {
  // The request socket's path, once keepSocketConnection() trusted it; empty otherwise.
  std::string socketPath;
  // The connection the check opened, which the first request uses; -1 once used.
  int firstConnection = -1;
  // Set for good once a request failed: a compositor that stalled once is not asked again.
  bool failed = false;
  // The session the last frontmostApplication() read, which the window list reads too.
  std::optional<Session> lastSession;
};

// The process's one Hyprland state.
inline State& state() {
  static State s;
  return s;
}

}  // namespace platform::hyprland
