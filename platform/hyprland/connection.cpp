#include "connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux_shared/user_socket.h"

namespace platform::hyprland {

namespace {

bool ownedByUs(const std::string& path, mode_t type) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type && st.st_uid == getuid();
}

bool sendAll(int fd, std::string_view data, posix::Deadline deadline) {
  while (!data.empty()) {
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!linux_desktop::awaitReady(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

std::optional<std::string> readToClose(int fd, posix::Deadline deadline) {
  std::string reply;
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      if (reply.size() + static_cast<std::size_t>(n) > kMaxReplyBytes) return std::nullopt;
      reply.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return reply;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!linux_desktop::awaitReady(fd, POLLIN, deadline)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::string> socketPath(const char* runtimeDir, const char* signature) {
  if (!runtimeDir || runtimeDir[0] != '/' || !signature) return std::nullopt;
  const std::string_view sig = signature;
  if (sig.empty() || sig == "." || sig == ".." || sig.find('/') != std::string_view::npos)
    return std::nullopt;
  return std::string(runtimeDir) + "/hypr/" + std::string(sig) + "/.socket.sock";
}

bool isOwnSocketPath(const std::string& runtimeDir, const std::string& path) {
  if (path.size() <= runtimeDir.size() || path.compare(0, runtimeDir.size(), runtimeDir) != 0 ||
      path[runtimeDir.size()] != '/')
    return false;
  if (!ownedByUs(runtimeDir, S_IFDIR)) return false;
  // Each directory below the runtime directory, then the socket.
  for (std::size_t slash = path.find('/', runtimeDir.size() + 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    if (!ownedByUs(path.substr(0, slash), S_IFDIR)) return false;
  return ownedByUs(path, S_IFSOCK);
}

std::optional<std::string> request(int fd, std::string_view command, posix::Deadline deadline) {
  if (fd < 0) return std::nullopt;
  std::optional<std::string> reply;
  if (sendAll(fd, command, deadline)) reply = readToClose(fd, deadline);
  close(fd);
  return reply;
}

}  // namespace platform::hyprland
