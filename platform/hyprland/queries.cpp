// The probe's questions to the compositor: the active window, the clients and the monitors, each
// on its own connection (Hyprland answers one request per connection), all within one deadline.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <span>

#include "connection.h"
#include "hyprland_backend.h"
#include "platform/linux/running_app.h"
#include "platform/linux/user_socket.h"
#include "platform/posix/monotonic_clock.h"
#include "reply_decoding.h"
#include "state.h"
#include "window_description.h"
#include "xwayland_owners.h"

namespace platform::hyprland {

namespace {

using platform::posix::kNsPerMs;

// One request on the kept connection, or a fresh one; nothing for good after a failure.
std::optional<std::string> ask(std::string_view command, std::int64_t deadlineNs) {
  State& s = state();
  if (s.failed || s.socketPath.empty()) return std::nullopt;
  int fd = s.firstConnection >= 0 ? s.firstConnection
                                  : linux_desktop::connectUserSocket(s.socketPath.c_str());
  s.firstConnection = -1;
  std::optional<std::string> reply = request(fd, command, deadlineNs);
  if (!reply) s.failed = true;
  return reply;
}

}  // namespace

bool keepSocketConnection() {
  State& s = state();
  if (s.firstConnection >= 0) return true;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  std::optional<std::string> path =
      socketPath(runtimeDir, std::getenv("HYPRLAND_INSTANCE_SIGNATURE"));
  if (!path || !isOwnSocketPath(runtimeDir, *path)) return false;
  s.firstConnection = linux_desktop::connectUserSocket(path->c_str());
  if (s.firstConnection < 0) return false;
  s.socketPath = std::move(*path);
  return true;
}

platform::AppRef frontmostApplication(int queryMs, int ownersMs) {
  std::optional<Session>& lastSession = state().lastSession;
  lastSession.reset();
  const std::int64_t deadlineNs = platform::posix::monotonicNowNs() + queryMs * kNsPerMs;
  std::optional<std::string> active = ask("j/activewindow", deadlineNs);
  std::optional<std::string> clients = active ? ask("j/clients", deadlineNs) : std::nullopt;
  std::optional<std::string> monitors = clients ? ask("j/monitors", deadlineNs) : std::nullopt;
  if (!monitors) return nullptr;
  lastSession = readSession(decodeActiveWindow(std::move(*active)),
                            decodeClients(std::move(*clients)),
                            decodeShownWorkspaces(std::move(*monitors)));
  auto ownersOf = [ownersMs](std::span<const std::uint32_t> windows) {
    return x11::serverOwnersOf(windows, ownersMs * kNsPerMs);
  };
  if (lastSession) lastSession = withServerOwners(std::move(*lastSession), ownersOf);
  if (!lastSession || !lastSession->focusedPid) return nullptr;
  auto app = std::make_shared<platform::RunningApp>();
  app->pid = *lastSession->focusedPid;
  return app;
}

std::optional<platform::Value> copyOnScreenWindowList() {
  const std::optional<Session>& lastSession = state().lastSession;
  platform::Value::List list;
  if (!lastSession || !lastSession->focusedPid) return platform::Value(std::move(list));
  const std::int32_t pid = *lastSession->focusedPid;
  for (const SessionWindow& w : lastSession->windows)
    if (w.client.pid == pid && w.focused) list.push_back(describeWindow(w));
  for (const SessionWindow& w : lastSession->windows)
    if (w.client.pid == pid && !w.focused) list.push_back(describeWindow(w));
  return platform::Value(std::move(list));
}

}  // namespace platform::hyprland
