// The compositor's IPC socket: one request, one reply, every step bounded by a deadline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/posix/deadline.h"

namespace platform::sway {

using platform::posix::Deadline;

// Message types of the IPC protocol that we send.
inline constexpr std::uint32_t kGetTree = 4;

// Replies longer than this are refused unread: no real tree comes near it.
inline constexpr std::uint32_t kMaxReplyBytes = 16u << 20;

// A non-blocking, close-on-exec connection to the socket at path, served by a process of our own
// user; -1 when the path is unusable, nobody listens, or the listener is someone else.
int connectIpc(const char* path);

// Sends a message of the type with no payload and returns the reply's payload. Nothing when the
// deadline passes first, the peer closes, the framing is
// wrong (magic, a reply of another type, a length over the cap), or any call fails.
std::optional<std::string> exchange(int fd, std::uint32_t type, Deadline deadline);

}  // namespace platform::sway
