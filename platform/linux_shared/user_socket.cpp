#include "user_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>


namespace platform::linux_desktop {

int connectUserSocket(const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::size_t length = path ? std::strlen(path) : 0;
  if (length == 0 || length >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path, length);

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A full backlog (a compositor that stopped accepting) refuses with EAGAIN, which counts as not
  // answering.
  bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ucred peer{};
  socklen_t peerSize = sizeof peer;
  if (connected && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 &&
      peerSize == sizeof peer && peer.uid == getuid())
    return fd;
  close(fd);
  return -1;
}

bool awaitReady(int fd, short events, posix::Deadline deadline) {
  for (;;) {
    if (deadline.passed()) return false;
    pollfd p{fd, events, 0};
    int ready = poll(&p, 1, deadline.pollMs());
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace platform::linux_desktop
