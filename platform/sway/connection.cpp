// The IPC framing: "i3-ipc", then the payload's length and the message type, both 32-bit
// little-endian, then the payload.
#include "connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/linux_shared/user_socket.h"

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
      if (!linux_desktop::awaitReady(fd, sending ? POLLOUT : POLLIN, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int connectIpc(const char* path) { return linux_desktop::connectUserSocket(path); }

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
