// Talking to an X server that may be gone without dying of SIGPIPE, signal dispositions untouched.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace x11 {

// Runs f with SIGPIPE blocked on this thread. libxcb writes with plain writev, so a request sent
// to a server that was killed raises SIGPIPE, whose default action would end the process; the
// connection must simply read as failed instead. A SIGPIPE raised meanwhile is taken off the
// pending set before the mask is restored. Installing no handler keeps every disposition as the
// host left it, so a write to a closed standard output still behaves as it always does.
template <typename F>
auto withSigpipeHeld(F f) {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  auto result = f();
  if (!sigismember(&previous, SIGPIPE)) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) {
      timespec zero{};
      sigtimedwait(&pipeOnly, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  return result;
}

}  // namespace x11
