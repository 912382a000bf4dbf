// Blocking SIGPIPE around X traffic and discarding one raised meanwhile.
#include "pipe_guard.h"

#include <pthread.h>
#include <time.h>

namespace platform::x11 {

namespace {

sigset_t pipeOnly() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

PipeGuard::PipeGuard() {
  sigset_t set = pipeOnly();
  pthread_sigmask(SIG_BLOCK, &set, &previous);
}

PipeGuard::~PipeGuard() {
  if (sigismember(&previous, SIGPIPE)) return;  // blocked already by the caller: theirs to handle
  sigset_t set = pipeOnly();
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGPIPE)) {
    timespec zero{};
    sigtimedwait(&set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace platform::x11
