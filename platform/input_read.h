// Reading standard input so that a passing error is not taken for its end.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <span>

namespace platform {

// One read(2) into the buffer: the count, 0 at end of input, or -1 with errno set.
using ReadOnce = std::function<ssize_t(std::span<std::byte> buffer)>;
// Blocks until a read would not fail with EAGAIN; false when it cannot wait at all.
using WaitReadable = std::function<bool()>;

// The number of bytes read: at least one while input is open, 0 at its end. An interrupted read
// (EINTR) is tried again, and a non-blocking input with nothing yet (EAGAIN, as when the host
// shares a non-blocking descriptor) is waited on. Any other error counts as the end: a broken
// input can never be closed by the host.
std::size_t readAvailable(std::span<std::byte> buffer, const ReadOnce& readOnce,
                          const WaitReadable& waitReadable);

// Blocks until fd has data, end of file or an error to report; false when it cannot wait at all.
bool waitReadable(int fd);

// The same on a descriptor, through read(2) and waitReadable.
std::size_t readAvailable(int fd, std::span<std::byte> buffer);

}  // namespace platform
