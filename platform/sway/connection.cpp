// The IPC framing: "i3-ipc", then the payload's length and the message type, both 32-bit
// little-endian, then the payload.
#include "connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/monotonic_clock.h"

namespace platform::sway {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kMagicSize = sizeof kMagic;
constexpr std::size_t kHeaderSize = kMagicSize + 8;

void putLittleEndian(std::uint32_t value, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint32_t getLittleEndian(const char* in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(in[i])} << (8 * i);
  return value;
}

// Waits until fd is ready for events; false once the deadline has passed or poll fails.
bool awaitReady(int fd, short events, Deadline deadline) {
  for (;;) {
    if (deadline.passed()) return false;
    pollfd p{fd, events, 0};
    int ready = poll(&p, 1, deadline.pollMs());
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Sends or receives all size bytes, waiting for the socket whenever it is not ready; false at
// the deadline, on the peer's close or on any failure.
bool transferAll(int fd, char* data, std::size_t size, bool sending, Deadline deadline) {
  while (size > 0) {
    ssize_t n = sending ? send(fd, data, size, MSG_NOSIGNAL) : recv(fd, data, size, 0);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!awaitReady(fd, sending ? POLLOUT : POLLIN, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int connectIpc(const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::size_t length = path ? std::strlen(path) : 0;
  if (length == 0 || length >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path, length);

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A local stream socket connects at once or not at all; a full backlog (a compositor that
  // stopped accepting) refuses with EAGAIN, which counts as not answering.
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

std::optional<std::string> exchange(int fd, std::uint32_t type, Deadline deadline) {
  if (fd < 0) return std::nullopt;
  char header[kHeaderSize];
  std::memcpy(header, kMagic, kMagicSize);
  putLittleEndian(0, header + kMagicSize);
  putLittleEndian(type, header + kMagicSize + 4);
  if (!transferAll(fd, header, kHeaderSize, true, deadline)) return std::nullopt;

  if (!transferAll(fd, header, kHeaderSize, false, deadline)) return std::nullopt;
  if (std::memcmp(header, kMagic, kMagicSize) != 0) return std::nullopt;
  std::uint32_t length = getLittleEndian(header + kMagicSize);
  if (length > kMaxReplyBytes || getLittleEndian(header + kMagicSize + 4) != type)
    return std::nullopt;
  std::string payload(length, '\0');
  if (!transferAll(fd, payload.data(), length, false, deadline)) return std::nullopt;
  return payload;
}

}  // namespace platform::sway
