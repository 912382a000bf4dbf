// The X connection both programs share, opened so that nothing can reach standard error.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <signal.h>
#include <sys/time.h>

#include "platform/posix/deadline.h"

namespace platform::x11 {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Every XCB reply is owned so; a failed request is an empty reply.
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct Connection {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  // The root's size in pixels as the server set the connection up: what a window must overlap
  // to be on screen.
  std::uint16_t screenWidth = 0, screenHeight = 0;
};

// Connects to the display named by DISPLAY. Returns an empty Connection (conn null) when there
// is no display, the server refuses or the deadline (CLOCK_MONOTONIC ns) passes first: a server
// that accepted the socket but is stopped never sends its setup. libxcb's own refusal message is
// sent to /dev/null.
Connection connectQuietly(std::int64_t deadlineNs);

// The same in two halves, for a caller that must not wait: an attempt runs on a thread of its
// own. finishConnect gives its outcome once it has ended (conn null when it failed), waiting
// until the deadline at most, and nothing while it is still under way; either finishConnect
// with an outcome or abandonConnect ends the caller's hold, after which a late connection is
// closed by the attempt itself.
struct PendingConnection;
PendingConnection* beginConnect();
std::optional<Connection> finishConnect(PendingConnection*& pending, std::int64_t deadlineNs);
void abandonConnect(PendingConnection*& pending);

// True when the connection is open and has neither failed nor missed a deadline since.
bool isAlive(const Connection& c);

void disconnect(Connection& c);

// While it lives, the connection's socket is shut down once the deadline passes. Our own waits end
// at the deadline, but libxcb's write of a full buffer waits with no timeout once a stopped server
// no longer reads; shut down, that write fails and the connection reads as dead. SIGALRM's
// handler, its mask on this thread and the timer are put back as they were found.
struct SocketCutAtDeadline {
  SocketCutAtDeadline(const Connection& c, platform::posix::Deadline deadline);
  ~SocketCutAtDeadline();
  SocketCutAtDeadline(const SocketCutAtDeadline&) = delete;
  SocketCutAtDeadline& operator=(const SocketCutAtDeadline&) = delete;

  bool armed = false;
  int previousFd = -1;
  struct sigaction previousAction {};
  sigset_t previousMask{};
};

}  // namespace platform::x11
