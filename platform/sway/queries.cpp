// The probe's one question to the compositor: the layout tree, asked once and read for both the
// focus and the windows, within a deadline that leaves the probe its default answer in time
// when the compositor is frozen.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <span>

#include "connection.h"
#include "platform/linux/running_app.h"
#include "platform/posix/monotonic_clock.h"
#include "reply_decoding.h"
#include "state.h"
#include "sway_backend.h"
#include "window_description.h"
#include "xwayland_owners.h"

namespace platform::sway {

namespace {

using platform::posix::kNsPerMs;

}  // namespace

bool keepSocketConnection() {
  int& connection = state().connection;
  if (connection < 0) connection = connectIpc(std::getenv("SWAYSOCK"));
  return connection >= 0;
}

platform::AppRef frontmostApplication(int queryMs, int ownersMs) {
  int& connection = state().connection;
  std::optional<Tree>& lastTree = state().lastTree;
  lastTree.reset();
  if (connection < 0) return nullptr;
  std::optional<std::string> reply =
      exchange(connection, kGetTree, platform::posix::monotonicNowNs() + queryMs * kNsPerMs);
  if (!reply) {
    // Whatever the compositor sends late would be read as the next reply: never ask it again.
    close(connection);
    connection = -1;
    return nullptr;
  }
  lastTree = decodeTree(std::move(*reply));
  auto ownersOf = [ownersMs](std::span<const std::uint32_t> windows) {
    return x11::serverOwnersOf(windows, ownersMs * kNsPerMs);
  };
  if (lastTree) lastTree = withServerOwners(std::move(*lastTree), ownersOf);
  if (!lastTree || !lastTree->focusedPid) return nullptr;
  auto app = std::make_shared<platform::RunningApp>();
  app->pid = *lastTree->focusedPid;
  return app;
}

std::optional<platform::Value> copyOnScreenWindowList() {
  const std::optional<Tree>& lastTree = state().lastTree;
  platform::Value::List list;
  if (!lastTree || !lastTree->focusedPid) return platform::Value(std::move(list));
  const std::int32_t pid = *lastTree->focusedPid;
  for (const TreeWindow& w : lastTree->windows)
    if (w.pid == pid && w.focused) list.push_back(describeWindow(w));
  for (const TreeWindow& w : lastTree->windows)
    if (w.pid == pid && !w.focused) list.push_back(describeWindow(w));
  return platform::Value(std::move(list));
}

}  // namespace platform::sway
