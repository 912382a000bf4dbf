// The probe's question to the extension: which process has the focus, with that process's windows
// in the same answer. It goes to the owner the desktop choice trusted, by its unique name, so a
// process taking the extension's name meanwhile answers nothing; it waits a bounded time, so a
// frozen shell leaves the probe its defaults.
#include <memory>

#include "connection.h"
#include "gnome_backend.h"
#include "platform/dbus/session_bus.h"
#include "platform/linux_shared/running_app.h"
#include "platform/linux_shared/window_facts.h"
#include "reply_decoding.h"
#include "state.h"
#include "window_description.h"

namespace platform::gnome {

namespace {

ProbeState& probe = state().probe;

// Sends member and waits for the reply; null on any failure.
DBusMessage* askShell(const char* member, dbus::Deadline deadline) {
  DBusConnection* conn = state().connection;
  if (!conn || probe.trustedOwner.empty()) return nullptr;
  DBusMessage* call = newShellCall(member, probe.trustedOwner.c_str());
  if (!call) return nullptr;
  DBusMessage* reply = dbus::callAndWait(conn, call, deadline);
  dbus_message_unref(call);
  return reply;
}

using Reply = dbus::Message;

}  // namespace

bool answersOurVersion(DBusMessage* reply) { return decodeVersion(reply) == kShellVersion; }

void keepConnection(DBusConnection* conn, const std::string& owner, dbus::Message focusedWindows) {
  state().connection = conn;
  probe.trustedOwner = dbus::isUniqueName(owner.c_str()) ? owner : "";
  probe.earlyFocusedWindows = probe.trustedOwner.empty() ? nullptr : std::move(focusedWindows);
}

platform::AppRef frontmostApplication(const linux_desktop::ProbeDeadlines& by) {
  Reply reply = probe.earlyFocusedWindows ? std::move(probe.earlyFocusedWindows)
                                          : Reply(askShell("FocusedWindows", by.desktop));
  std::optional<FocusedWindows> focused = decodeFocusedWindows(reply.get());
  if (!focused || focused->pid <= 0) return nullptr;
  platform::Value::List windows;
  windows.reserve(focused->windows.size());
  for (const ShellWindow& w : focused->windows)
    windows.push_back(linux_desktop::describeWindow(windowFacts(focused->pid, w)));
  return linux_desktop::appOfProcess(focused->pid, by.desktop, std::move(windows));
}

}  // namespace platform::gnome
