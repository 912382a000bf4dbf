// The standard-input watch: a thread that sleeps in the kernel until input or its end arrives.
#include "stdin_watch.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "platform/input_read.h"
#include "platform/platform.h"

namespace platform {

struct FileHandle {
  int fd = 0;
  std::array<std::byte, 64 * 1024> buffer{};
};

namespace {

// Plain data only: the process may end while the main thread still runs, so nothing here may
// need a destructor.
FileHandle stdinHandle;
ReadabilityHandler stdinHandler = nullptr;
bool leftToMainLoop = false;
thread_local bool isWatchThread = false;

void* watchStdin(void* /*unused*/) {
  isWatchThread = true;
  for (;;) {
    waitReadable(stdinHandle.fd);
    stdinHandler(&stdinHandle);
  }
}

// The handler ends the process with exit() from the watch thread, wherever the main thread is.
// The C library's exit processing would flush stdout, and when the main thread is stuck writing
// to a host that stopped reading, that flush blocks for good (or waits on the stream's lock). So an
// exit begun on the watch thread ends the process here, before the flush and before static
// destructors run under the feet of the main thread. Nothing is lost: stdout is line-buffered, so
// every line the main thread finished writing is already in the pipe; at most the line it is stuck
// on is dropped, and a pipe write that short is all or nothing.
#if defined(__GLIBC__)
void endFromWatchThread(int status, void* /*unused*/) {
  if (isWatchThread) _exit(status);
}
void registerExitHook() { on_exit(endFromWatchThread, nullptr); }
#else
// Without on_exit the status is unknown here; the watch thread's only exit is the end of input,
// which ends with status 0.
void endFromWatchThread() {
  if (isWatchThread) _exit(EXIT_SUCCESS);
}
void registerExitHook() { std::atexit(endFromWatchThread); }
#endif

}  // namespace

void setStdinReadabilityHandler(ReadabilityHandler handler) {
  stdinHandler = handler;
  registerExitHook();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  // Without a thread, the main loop watches standard input between ticks: end of input must
  // still end the process.
  if (pthread_create(&thread, &attr, watchStdin, nullptr) != 0) leftToMainLoop = true;
  pthread_attr_destroy(&attr);
}

std::span<const std::byte> availableData(FileHandle* handle) {
  return {handle->buffer.data(), readAvailable(handle->fd, handle->buffer)};
}

namespace posix {

int stdinLeftToMainLoop() { return leftToMainLoop ? stdinHandle.fd : -1; }

void serveStdinFromMainLoop() { stdinHandler(&stdinHandle); }

}  // namespace posix

}  // namespace platform
