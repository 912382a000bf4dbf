// Keeping SIGPIPE from ending the probe while it talks to an X server that may have died.
#pragma once

#include <signal.h>

namespace platform::x11 {

// Blocks SIGPIPE on this thread for its lifetime. libxcb writes with plain writev, so a request
// sent to a server that was killed raises SIGPIPE, whose default action ends the process; the
// connection must only read as failed. A SIGPIPE raised meanwhile is taken off the pending set
// before the mask is restored, and no disposition is changed.
struct PipeGuard {
  PipeGuard();
  ~PipeGuard();
  PipeGuard(const PipeGuard&) = delete;
  PipeGuard& operator=(const PipeGuard&) = delete;

  sigset_t previous;
};

}  // namespace platform::x11
