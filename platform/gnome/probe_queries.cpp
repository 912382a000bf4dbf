// The probe's questions to the extension: is it there, which process has the focus, and that
// process's windows. Each waits a bounded time, so a frozen shell leaves the probe its defaults.
#include <memory>

#include "gnome_backend.h"
#include "platform/dbus/session_bus.h"
#include "platform/linux/running_app.h"
#include "reply_decoding.h"
#include "shell_channel.h"
#include "window_description.h"

namespace gnome {

namespace {

// The choice waits least: when the shell does not answer, X11 still needs its own budget (800 ms,
// see platform/x11/probe_session.cpp) within the probe's second. Once chosen, focus and windows
// wait at most kCallTimeoutMs each.
constexpr int kChoiceTimeoutMs = 150;
constexpr int kCallTimeoutMs = 250;

std::int32_t lastFocusedPid = -1;

// Sends member (with the pid as argument when given) and waits for the reply; null on any failure.
DBusMessage* askShell(const char* member, int timeoutMs,
                      std::optional<std::int32_t> pid = std::nullopt) {
  DBusConnection* conn = shellConnection();
  if (!conn) return nullptr;
  DBusMessage* call = newShellCall(member);
  if (!call) return nullptr;
  dbus_int32_t arg = pid.value_or(0);
  DBusMessage* reply = nullptr;
  if (!pid || dbus_message_append_args(call, DBUS_TYPE_INT32, &arg, DBUS_TYPE_INVALID))
    reply = sessionbus::callAndWait(conn, call, timeoutMs);
  dbus_message_unref(call);
  return reply;
}

using Reply = sessionbus::Message;

}  // namespace

DBusConnection*& shellConnection() {
  static DBusConnection* conn = nullptr;
  return conn;
}

bool channelAnswers() {
  DBusConnection*& conn = shellConnection();
  if (!conn) conn = sessionbus::openSessionBus();
  Reply reply(askShell("Version", kChoiceTimeoutMs));
  std::optional<std::uint32_t> version = decodeVersion(reply.get());
  if (version == kShellVersion) return true;
  sessionbus::closeSessionBus(conn);
  return false;
}

platform::AppRef frontmostApplication() {
  Reply reply(askShell("FocusedPid", kCallTimeoutMs));
  std::optional<std::int32_t> pid = decodeFocusedPid(reply.get());
  if (!pid || *pid <= 0) return nullptr;
  lastFocusedPid = *pid;
  auto app = std::make_shared<platform::RunningApp>();
  app->pid = *pid;
  return app;
}

std::optional<platform::Value> copyOnScreenWindowList() {
  if (lastFocusedPid <= 0) return platform::Value(platform::Value::List{});
  Reply reply(askShell("WindowsOf", kCallTimeoutMs, lastFocusedPid));
  std::optional<std::vector<ShellWindow>> windows = decodeWindows(reply.get());
  if (!windows) return std::nullopt;
  platform::Value::List list;
  list.reserve(windows->size());
  for (const ShellWindow& w : *windows) list.push_back(describeWindow(lastFocusedPid, w));
  return platform::Value(std::move(list));
}

}  // namespace gnome
