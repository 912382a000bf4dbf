// The probe's questions to the compositor: the active window, the clients and the monitors, each
// on its own connection (Hyprland answers one request per connection), all by one deadline.
#include <cstdlib>
#include <span>

#include "connection.h"
#include "hyprland_backend.h"
#include "platform/linux_shared/user_socket.h"
#include "platform/linux_shared/window_facts.h"
#include "reply_decoding.h"
#include "state.h"
#include "window_description.h"
#include "xwayland_owners.h"

namespace platform::hyprland {

namespace {

// One request on the kept connection, or a fresh one; nothing for good after a failure.
std::optional<std::string> ask(std::string_view command, posix::Deadline deadline) {
  State& s = state();
  if (s.failed || s.socketPath.empty()) return std::nullopt;
  int fd = s.firstConnection >= 0 ? s.firstConnection
                                  : linux_desktop::connectUserSocket(s.socketPath.c_str());
  s.firstConnection = -1;
  std::optional<std::string> reply = request(fd, command, deadline);
  if (!reply) s.failed = true;
  return reply;
}

}  // namespace

bool keepConnection() {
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

platform::AppRef frontmostApplication(const linux_desktop::ProbeDeadlines& by) {
  std::optional<std::string> active = ask("j/activewindow", by.desktop);
  std::optional<std::string> clients = active ? ask("j/clients", by.desktop) : std::nullopt;
  std::optional<std::string> monitors = clients ? ask("j/monitors", by.desktop) : std::nullopt;
  if (!monitors) return nullptr;
  std::optional<Session> session =
      readSession(decodeActiveWindow(std::move(*active)), decodeClients(std::move(*clients)),
                  decodeShownWorkspaces(std::move(*monitors)));
  auto ownersOf = [&by](std::span<const std::uint32_t> windows) {
    return x11::serverOwnersOf(windows, by.owners);
  };
  if (session) session = withServerOwners(std::move(*session), ownersOf);
  if (!session || !session->focusedPid) return nullptr;
  const std::int32_t pid = *session->focusedPid;
  platform::Value::List windows;
  for (const SessionWindow& w : session->windows)
    if (w.client.pid == pid && w.focused)
      windows.push_back(linux_desktop::describeWindow(windowFacts(w)));
  for (const SessionWindow& w : session->windows)
    if (w.client.pid == pid && !w.focused)
      windows.push_back(linux_desktop::describeWindow(windowFacts(w)));
  return linux_desktop::appOfProcess(pid, by.desktop, std::move(windows));
}

}  // namespace platform::hyprland
