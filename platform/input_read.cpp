// Reading standard input by hand, so that a passing error is not taken for its end.
#include "input_read.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform {

bool waitReadable(int fd) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) >= 0) return true;
    if (errno == EINTR || errno == EAGAIN) continue;
    if (errno != ENOMEM) return false;
    timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
}

std::size_t readAvailable(std::span<std::byte> buffer, const ReadOnce& readOnce,
                          const WaitReadable& waitReadable) {
  for (;;) {
    ssize_t n = readOnce(buffer);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitReadable()) continue;
    return 0;
  }
}

std::size_t readAvailable(int fd, std::span<std::byte> buffer) {
  return readAvailable(
      buffer, [fd](std::span<std::byte> into) { return read(fd, into.data(), into.size()); },
      [fd] { return waitReadable(fd); });
}

}  // namespace platform
