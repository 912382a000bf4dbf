// The probe's one question to the compositor: the layout tree, asked once and read for both the
// focus and the windows, within a deadline that leaves the probe its default answer in time
// when the compositor is frozen.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <span>

#include "connection.h"
#include "platform/linux_shared/running_app.h"
#include "platform/linux_shared/window_facts.h"
#include "reply_decoding.h"
#include "state.h"
#include "sway_backend.h"
#include "window_description.h"
#include "xwayland_owners.h"

namespace platform::sway {

bool keepConnection() {
  int& connection = state().connection;
  if (connection < 0) connection = connectIpc(std::getenv("SWAYSOCK"));
  return connection >= 0;
}

platform::AppRef frontmostApplication(const linux_desktop::ProbeDeadlines& by) {
  int& connection = state().connection;
  if (connection < 0) return nullptr;
  std::optional<std::string> reply = exchange(connection, kGetTree, by.desktop);
  if (!reply) {
    // Whatever the compositor sends late would be read as the next reply: never ask it again.
    close(connection);
    connection = -1;
    return nullptr;
  }
  std::optional<Tree> tree = decodeTree(std::move(*reply));
  auto ownersOf = [&by](std::span<const std::uint32_t> windows) {
    return x11::serverOwnersOf(windows, by.owners);
  };
  if (tree) tree = withServerOwners(std::move(*tree), ownersOf);
  if (!tree || !tree->focusedPid) return nullptr;
  const std::int32_t pid = *tree->focusedPid;
  platform::Value::List windows;
  for (const TreeWindow& w : tree->windows)
    if (w.pid == pid && w.focused) windows.push_back(linux_desktop::describeWindow(windowFacts(w)));
  for (const TreeWindow& w : tree->windows)
    if (w.pid == pid && !w.focused) windows.push_back(linux_desktop::describeWindow(windowFacts(w)));
  return linux_desktop::appOfProcess(pid, by.desktop, std::move(windows));
}

}  // namespace platform::sway
