// The probe's questions to the extension: which process has the focus, and that process's windows.
// Each goes to the owner the desktop choice trusted, by its unique name, so a process taking the
// extension's name meanwhile answers nothing; each waits a bounded time, so a frozen shell leaves
// the probe its defaults.
#include <memory>

#include "connection.h"
#include "gnome_backend.h"
#include "platform/dbus/session_bus.h"
#include "platform/linux/running_app.h"
#include "reply_decoding.h"
#include "state.h"
#include "window_description.h"

namespace platform::gnome {

namespace {

ProbeState& probe = state().probe;

// Sends member (with the pid as argument when given) and waits for the reply; null on any failure.
DBusMessage* askShell(const char* member, int timeoutMs,
                      std::optional<std::int32_t> pid = std::nullopt) {
  DBusConnection* conn = state().connection;
  if (!conn || probe.trustedOwner.empty()) return nullptr;
  DBusMessage* call = newShellCall(member, probe.trustedOwner.c_str());
  if (!call) return nullptr;
  dbus_int32_t arg = pid.value_or(0);
  DBusMessage* reply = nullptr;
  if (!pid || dbus_message_append_args(call, DBUS_TYPE_INT32, &arg, DBUS_TYPE_INVALID))
    reply = dbus::callAndWait(conn, call, timeoutMs);
  dbus_message_unref(call);
  return reply;
}

using Reply = dbus::Message;

}  // namespace

bool answersOurVersion(DBusMessage* reply) { return decodeVersion(reply) == kShellVersion; }

void keepShellConnection(DBusConnection* conn, const std::string& owner, dbus::Message focusedPid) {
  state().connection = conn;
  probe.trustedOwner = dbus::isUniqueName(owner.c_str()) ? owner : "";
  probe.earlyFocusedPid = probe.trustedOwner.empty() ? nullptr : std::move(focusedPid);
}

platform::AppRef frontmostApplication(int timeoutMs) {
  // The choice's copy serves the first call only: a later one asks again.
  Reply reply = probe.earlyFocusedPid ? std::move(probe.earlyFocusedPid)
                                      : Reply(askShell("FocusedPid", timeoutMs));
  std::optional<std::int32_t> pid = decodeFocusedPid(reply.get());
  if (!pid || *pid <= 0) return nullptr;
  probe.lastFocusedPid = *pid;
  auto app = std::make_shared<platform::RunningApp>();
  app->pid = *pid;
  return app;
}

std::optional<platform::Value> copyOnScreenWindowList(int timeoutMs) {
  if (probe.lastFocusedPid <= 0) return platform::Value(platform::Value::List{});
  Reply reply(askShell("WindowsOf", timeoutMs, probe.lastFocusedPid));
  std::optional<std::vector<ShellWindow>> windows = decodeWindows(reply.get());
  if (!windows) return std::nullopt;
  platform::Value::List list;
  list.reserve(windows->size());
  for (const ShellWindow& w : *windows) list.push_back(describeWindow(probe.lastFocusedPid, w));
  return platform::Value(std::move(list));
}

}  // namespace platform::gnome
