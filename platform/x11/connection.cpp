// Opening the X connection quietly and against a deadline.
#include "connection.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "reply_deadline.h"

namespace platform::x11 {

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

// The descriptor a stalled setup's handler may shut down (see connectOnThisThread).
volatile sig_atomic_t watchedFd = -1;

// With watchSocket, the descriptor the socket will take is watched while libxcb connects: the
// lowest free one, as libxcb opens nothing before the socket for a local display.
Connection connectNow(bool watchSocket = false) {
  silenceStderr();
  if (watchSocket) {
    int next = fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (next >= 0) close(next);
    watchedFd = next;
  }
  int screenNumber = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
  watchedFd = -1;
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
  c.screenWidth = it.data->width_in_pixels;
  c.screenHeight = it.data->height_in_pixels;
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

// A connection made on the caller's own thread, for a single-threaded caller that can wait: a
// thread handed the connection costs more than the probe's whole talk with the server on a busy
// machine (bench/README). What can hang is the setup read inside xcb_connect; a timer signal
// then shuts the socket down, which turns that read into a failed connection. The socket is the
// lowest free descriptor when xcb_connect begins (a local display opens nothing before it), and
// the handler shuts it down only if its peer is the display's socket, so a descriptor some other
// thread took meanwhile is never touched.
// Once due, the timer fires again this often until the connection is done: a first signal may
// come before the socket is open, or interrupt a wait that libxcb simply restarts.
constexpr std::int64_t kRecutEveryNs = 10'000'000;

char watchedPath[sizeof(sockaddr_un::sun_path)] = {};
std::size_t watchedPathLength = 0;

// The display's socket, abstract or in the file system, as getpeername names it.
bool isDisplaySocket(int fd) {
  sockaddr_un peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      peer.sun_family != AF_UNIX)
    return false;
  constexpr std::size_t kPathAt = offsetof(sockaddr_un, sun_path);
  if (length <= kPathAt) return false;
  const char* name = peer.sun_path;
  std::size_t size = length - kPathAt;
  if (name[0] == '\0') {
    ++name;
    --size;
  } else {
    size = strnlen(name, size);
  }
  return size == watchedPathLength && std::memcmp(name, watchedPath, size) == 0;
}

// A live connection's socket, ours while a SocketCutAtDeadline holds it.
volatile sig_atomic_t cutFd = -1;

extern "C" void cutStalledSetup(int) {
  int saved = errno;
  int fd = watchedFd;
  if (fd >= 0 && isDisplaySocket(fd)) shutdown(fd, SHUT_RDWR);
  fd = cutFd;
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  errno = saved;
}

timeval asTimeval(std::int64_t ns) {
  return timeval{static_cast<time_t>(ns / 1'000'000'000),
                 static_cast<suseconds_t>(ns % 1'000'000'000 / 1000)};
}

// The display's number when it is a local one (no host, or "unix"); libxcb looks for its socket
// under this path.
std::optional<int> localDisplayNumber() {
  char* host = nullptr;
  int display = 0;
  if (!xcb_parse_display(nullptr, &host, &display, nullptr)) return std::nullopt;
  bool local = !host || !*host || std::strcmp(host, "unix") == 0;
  std::free(host);
  if (!local) return std::nullopt;
  return display;
}

std::optional<Connection> connectOnThisThread(std::int64_t deadlineNs) {
  std::optional<int> display = localDisplayNumber();
  if (!display) return std::nullopt;
  std::string path = "/tmp/.X11-unix/X" + std::to_string(*display);
  if (path.size() >= sizeof watchedPath) return std::nullopt;
  std::int64_t left = deadlineNs - monotonicNowNs();
  if (left <= 0) return Connection{};
  std::memcpy(watchedPath, path.data(), path.size());
  watchedPathLength = path.size();
  struct sigaction cut {};
  struct sigaction previousAction {};
  cut.sa_handler = cutStalledSetup;  // no SA_RESTART: a blocked connect is interrupted too
  sigemptyset(&cut.sa_mask);
  sigaction(SIGALRM, &cut, &previousAction);
  sigset_t alarmOnly, previousMask;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, &previousMask);
  itimerval timer{asTimeval(kRecutEveryNs), asTimeval(left)};
  setitimer(ITIMER_REAL, &timer, nullptr);

  Connection c = connectNow(true);

  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);  // one already due is handled before this returns
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  sigaction(SIGALRM, &previousAction, nullptr);
  return c;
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
  keepStandardDescriptorsTaken();
  if (auto c = connectOnThisThread(deadlineNs)) return *c;
  PendingConnection* pending = beginConnect();
  if (auto c = finishConnect(pending, deadlineNs)) return *c;
  abandonConnect(pending);
  return Connection{};
}

SocketCutAtDeadline::SocketCutAtDeadline(const Connection& c, platform::posix::Deadline deadline) {
  if (!c.conn || xcb_connection_has_error(c.conn)) return;
  int fd = xcb_get_file_descriptor(c.conn);
  if (fd < 0) return;
  armed = true;
  previousFd = cutFd;
  cutFd = fd;
  struct sigaction cut {};
  cut.sa_handler = cutStalledSetup;  // no SA_RESTART: a blocked write is interrupted too
  sigemptyset(&cut.sa_mask);
  sigaction(SIGALRM, &cut, &previousAction);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, &previousMask);
  // A deadline already passed still cuts, at once: a write may block before any wait looks.
  constexpr std::int64_t kSoonestNs = 1000;
  itimerval timer{{0, 0}, asTimeval(std::max(deadline.leftNs(), kSoonestNs))};
  setitimer(ITIMER_REAL, &timer, nullptr);
}

SocketCutAtDeadline::~SocketCutAtDeadline() {
  if (!armed) return;
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  sigaction(SIGALRM, &previousAction, nullptr);
  cutFd = previousFd;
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

}  // namespace platform::x11
