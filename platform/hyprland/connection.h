// Hyprland's request socket: one request per connection, the reply read to the peer's close,
// every step bounded by a deadline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/deadline.h"

namespace platform::hyprland {

// Replies longer than this are refused: no real session's client list comes near it.
inline constexpr std::size_t kMaxReplyBytes = 16u << 20;

// $runtimeDir/hypr/$signature/.socket.sock, when the signature is one plain path component and
// the runtime directory is absolute; nothing otherwise.
std::optional<std::string> socketPath(const char* runtimeDir, const char* signature);

// Whether every directory from the runtime directory down to the socket, and the socket itself,
// belong to our own user (lstat: no symbolic links followed): a socket another user placed or can
// replace is not the compositor's word.
bool isOwnSocketPath(const std::string& runtimeDir, const std::string& path);

// Sends the request on a fresh connection fd (linux_desktop::connectUserSocket) and returns all
// the peer sends before closing. Nothing when the deadline passes first, the reply passes
// kMaxReplyBytes, or any call fails. Closes fd in every case.
std::optional<std::string> request(int fd, std::string_view command, posix::Deadline deadline);

}  // namespace platform::hyprland
