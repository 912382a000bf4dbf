// The sway backend's state, all of it: the connection its check kept and the last tree read.
#pragma once

#include <optional>

#include "reply_decoding.h"

namespace platform::sway {

struct State {
  // The IPC connection keepSocketConnection() opened; -1 without one, and for good once a query
  // failed.
  int connection = -1;
  // The tree the last frontmostApplication() read, which the window list reads too.
  std::optional<Tree> lastTree;
};

// The process's one sway state.
inline State& state() {
  static State s;
  return s;
}

}  // namespace platform::sway
