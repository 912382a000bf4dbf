// The sway backend's state, all of it: the connection its check kept.
#pragma once


namespace platform::sway {

struct State {
  // The IPC connection keepConnection() opened; -1 without one, and for good once a query
  // failed.
  int connection = -1;
};

// The process's one sway state.
inline State& state() {
  static State s;
  return s;
}

}  // namespace platform::sway
