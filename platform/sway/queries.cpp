// The probe's one question to the compositor: the layout tree, asked once and read for both the
// focus and the windows, within a deadline that leaves the probe its default answer in time
// when the compositor is frozen.
#include <unistd.h>

#include <cstdlib>
#include <memory>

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

// The whole query: write, wait and read.
constexpr std::int64_t kQueryDeadlineNs = 500'000'000;

}  // namespace

bool keepSocketConnection() {
  int& connection = state().connection;
  if (connection < 0) connection = connectIpc(std::getenv("SWAYSOCK"));
  return connection >= 0;
}

platform::AppRef frontmostApplication() {
  int& connection = state().connection;
  std::optional<Tree>& lastTree = state().lastTree;
  lastTree.reset();
  if (connection < 0) return nullptr;
  std::optional<std::string> reply =
      exchange(connection, kGetTree, platform::posix::monotonicNowNs() + kQueryDeadlineNs);
  if (!reply) {
    // Whatever the compositor sends late would be read as the next reply: never ask it again.
    close(connection);
    connection = -1;
    return nullptr;
  }
  lastTree = decodeTree(std::move(*reply));
  if (lastTree) lastTree = withServerOwners(std::move(*lastTree), x11::serverOwnersOf);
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
