// The Hyprland backend's state, all of it: the socket the check trusted and the connection it
// opened.
#pragma once

#include <string>


namespace platform::hyprland {

struct State {
  // The request socket's path, once keepConnection() trusted it; empty otherwise.
  std::string socketPath;
  // The connection the check opened, which the first request uses; -1 once used.
  int firstConnection = -1;
  // Set for good once a request failed: a compositor that stalled once is not asked again.
  bool failed = false;
};

// The process's one Hyprland state.
inline State& state() {
  static State s;
  return s;
}

}  // namespace platform::hyprland
