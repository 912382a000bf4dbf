// The probe's question to KWin: one query, on the connection the desktop choice opened, which is
// closed as soon as it is done; the window list comes with its answer.
#include "kwin_backend.h"

#include <memory>
#include <string>

#include "connection.h"
#include "platform/dbus/session_bus.h"
#include "platform/linux_shared/running_app.h"
#include "platform/linux_shared/window_facts.h"
#include "platform/x11/x11_backend.h"
#include "state.h"
#include "window_description.h"

namespace platform::kwin {

namespace {

void dropConnection() { platform::dbus::closeSessionBus(state().connection); }

}  // namespace

void keepConnection(DBusConnection* conn, const std::string& owner) {
  dropConnection();
  state().connection = conn;
  state().kwinOwner = owner;
}

void watchDrags() {
  dropConnection();
  x11::watchDrags();
}

platform::AppRef frontmostApplication(const linux_desktop::ProbeDeadlines& by) {
  State& s = state();
  std::optional<KwinAnswer> answer;
  if (s.connection) answer = askKwin(s.connection, s.kwinOwner, by);
  // One query per run: the connection is not read again.
  dropConnection();
  if (!answer || answer->pid <= 0) return nullptr;
  platform::Value::List windows;
  windows.reserve(answer->windows.size());
  for (const KwinWindow& w : answer->windows)
    windows.push_back(linux_desktop::describeWindow(windowFacts(answer->pid, w)));
  return linux_desktop::appOfProcess(answer->pid, by.desktop, std::move(windows));
}

}  // namespace platform::kwin
