// Opening the X connection quietly and against a deadline.
#include "connection.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "reply_deadline.h"

namespace x11 {

// One attempt, shared by the thread that makes it and the caller that waits for it; the last of
// the two to let go frees it. Plain data: the process may end while either still holds it.
struct PendingConnection {
  std::mutex lock;
  std::condition_variable ended;
  int holders = 2;
  bool done = false;
  bool abandoned = false;
  Connection result;
};

namespace {

// A closed standard descriptor would be handed to the X socket, which would then receive
// whatever is meant for that descriptor; park /dev/null there instead.
void keepStandardDescriptorsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      int nul = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (nul >= 0 && nul != fd) {
        dup2(nul, fd);
        close(nul);
      }
    }
  }
}

// libxcb writes a refused connection's reason to fd 2 itself, so fd 2 points at /dev/null while
// any attempt is under way. Attempts may overlap (one stuck on a frozen server, the next one
// begun), so the first in saves fd 2 and the last out restores it.
std::mutex quietLock;
int quietDepth = 0;
int savedStderr = -1;

void silenceStderr() {
  std::lock_guard<std::mutex> hold(quietLock);
  if (quietDepth++ > 0) return;
  savedStderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
  int nul = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nul >= 0) {
    dup2(nul, 2);
    close(nul);
  }
}

void restoreStderr() {
  std::lock_guard<std::mutex> hold(quietLock);
  if (--quietDepth > 0) return;
  if (savedStderr >= 0) {
    dup2(savedStderr, 2);
    close(savedStderr);
    savedStderr = -1;
  }
}

Connection connectNow() {
  silenceStderr();
  int screenNumber = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
  restoreStderr();

  Connection c;
  if (!conn || xcb_connection_has_error(conn)) {
    if (conn) xcb_disconnect(conn);
    return c;
  }
  const xcb_setup_t* setup = xcb_get_setup(conn);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(conn);
    return c;
  }
  c.conn = conn;
  c.root = it.data->root;
  return c;
}

// Drops one hold; the caller holds the lock, which is released here.
void release(PendingConnection* pending, std::unique_lock<std::mutex>& hold) {
  bool last = --pending->holders == 0;
  hold.unlock();
  if (last) delete pending;
}

void attempt(PendingConnection* pending) {
  // A server killed mid-handshake raises SIGPIPE on this thread's write; it must only fail.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  Connection c = connectNow();
  std::unique_lock<std::mutex> hold(pending->lock);
  if (pending->abandoned) {
    disconnect(c);
  } else {
    pending->result = c;
    pending->done = true;
    pending->ended.notify_all();
  }
  release(pending, hold);
}

}  // namespace

PendingConnection* beginConnect() {
  keepStandardDescriptorsTaken();
  auto* pending = new PendingConnection;
  try {
    std::thread(attempt, pending).detach();
  } catch (...) {
    // No thread to be had: connect on this one, without a deadline.
    pending->result = connectNow();
    pending->done = true;
    pending->holders = 1;
  }
  return pending;
}

std::optional<Connection> finishConnect(PendingConnection*& pending, std::int64_t deadlineNs) {
  std::unique_lock<std::mutex> hold(pending->lock);
  auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs));
  // steady_clock is CLOCK_MONOTONIC with glibc, the clock of every deadline here.
  pending->ended.wait_until(hold, until, [pending] { return pending->done; });
  if (!pending->done) return std::nullopt;
  Connection c = pending->result;
  release(pending, hold);
  pending = nullptr;
  return c;
}

void abandonConnect(PendingConnection*& pending) {
  if (!pending) return;
  std::unique_lock<std::mutex> hold(pending->lock);
  if (pending->done)
    disconnect(pending->result);
  else
    pending->abandoned = true;
  release(pending, hold);
  pending = nullptr;
}

Connection connectQuietly(std::int64_t deadlineNs) {
  PendingConnection* pending = beginConnect();
  if (auto c = finishConnect(pending, deadlineNs)) return *c;
  abandonConnect(pending);
  return Connection{};
}

bool isAlive(const Connection& c) {
  return c.conn && !xcb_connection_has_error(c.conn) && !isStalled(c.conn);
}

void disconnect(Connection& c) {
  if (c.conn) {
    forgetStall(c.conn);
    xcb_disconnect(c.conn);
  }
  c = Connection{};
}

}  // namespace x11
