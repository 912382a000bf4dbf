// The probe's questions to KWin. The one query both answers come from is asked at the first of
// them, on the connection the desktop choice opened, which is closed as soon as it is done.
#include <memory>
#include <string>

#include "connection.h"
#include "kwin_backend.h"
#include "module_reply.h"
#include "platform/dbus/session_bus.h"
#include "platform/linux/running_app.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/x11/server_owners.h"
#include "state.h"
#include "window_description.h"

namespace platform::kwin {

namespace {

using platform::posix::kNsPerMs;

void ask(int queryMs, int ownersMs) {
  State& s = state();
  if (s.asked) return;
  s.asked = true;
  if (std::optional<KwinAnswer> module = readModuleAnswer(s.moduleFocused.get())) {
    s.answer = withServerOwners(std::move(*module), [&](std::span<const std::uint32_t> windows) {
      return x11::serverOwnersOf(windows, ownersMs * kNsPerMs);
    });
  } else if (s.connection) {
    s.answer = askKwin(s.connection, s.kwinOwner,
                       platform::posix::monotonicNowNs() + queryMs * kNsPerMs, ownersMs * kNsPerMs);
  }
  s.moduleFocused.reset();
  dropConnection();
}

}  // namespace

void useCompositor(DBusConnection* conn, const std::string& owner, dbus::Message moduleFocused) {
  dropConnection();
  state().connection = conn;
  state().kwinOwner = owner;
  state().moduleFocused = std::move(moduleFocused);
}

void dropConnection() { platform::dbus::closeSessionBus(state().connection); }

platform::AppRef frontmostApplication(int queryMs, int ownersMs) {
  ask(queryMs, ownersMs);
  const std::optional<KwinAnswer>& answer = state().answer;
  if (!answer || answer->pid <= 0) return nullptr;
  auto app = std::make_shared<platform::RunningApp>();
  app->pid = answer->pid;
  return app;
}

std::optional<platform::Value> copyOnScreenWindowList(int queryMs, int ownersMs) {
  ask(queryMs, ownersMs);
  const std::optional<KwinAnswer>& answer = state().answer;
  if (!answer) return std::nullopt;
  platform::Value::List list;
  list.reserve(answer->windows.size());
  for (const KwinWindow& w : answer->windows) list.push_back(describeWindow(answer->pid, w));
  return platform::Value(std::move(list));
}

}  // namespace platform::kwin
