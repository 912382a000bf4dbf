// The probe's questions to KWin. The one query both answers come from is asked at the first of
// them, on a connection of its own that is closed as soon as it is done: the choice keeps none, so
// a sentry (which reads X11 under KWin) holds no bus connection it never reads.
#include "kwin_backend.h"

#include <memory>
#include <string>

#include "platform/dbus/session_bus.h"
#include "platform/linux/running_app.h"
#include "script_query.h"
#include "window_description.h"

namespace kwin {

namespace {

// The choice waits least: when the bus does not answer, X11 still needs its own budget (800 ms,
// see platform/x11/probe_session.cpp) within the probe's second. A chosen KWin then has
// kQueryTimeoutMs for the whole query (about 7 ms when it is well).
constexpr int kChoiceTimeoutMs = 150;
constexpr int kQueryTimeoutMs = 500;

std::string kwinOwner;
bool asked = false;
std::optional<KwinAnswer> answer;

// The unique name owning org.kde.KWin; empty when none does or the bus did not say in time.
std::string ownerOf(DBusConnection* connection, int timeoutMs) {
  DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                   DBUS_INTERFACE_DBUS, "GetNameOwner");
  if (!call) return "";
  const char* name = kKwinBusName;
  sessionbus::Message reply;
  if (dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
    reply.reset(sessionbus::callAndWait(connection, call, timeoutMs));
  dbus_message_unref(call);
  const char* owner = nullptr;
  if (!sessionbus::carries(reply.get(), DBUS_TYPE_STRING_AS_STRING) ||
      !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID))
    return "";
  return owner;
}

void ask() {
  if (asked) return;
  asked = true;
  if (kwinOwner.empty() && !compositorAnswers()) return;
  // The script needs our unique name, so this one waits for Hello's answer.
  DBusConnection* conn = sessionbus::openSessionBus(kChoiceTimeoutMs);
  if (conn) answer = askKwin(conn, kwinOwner, kQueryTimeoutMs);
  sessionbus::closeSessionBus(conn);
}

}  // namespace

bool compositorAnswers() {
  // Hello is only queued: the bus answers it before the question that follows.
  DBusConnection* conn = sessionbus::openSessionBus();
  kwinOwner = conn ? ownerOf(conn, kChoiceTimeoutMs) : "";
  sessionbus::closeSessionBus(conn);
  return !kwinOwner.empty();
}

platform::AppRef frontmostApplication() {
  ask();
  if (!answer || answer->pid <= 0) return nullptr;
  auto app = std::make_shared<platform::RunningApp>();
  app->pid = answer->pid;
  return app;
}

std::optional<platform::Value> copyOnScreenWindowList() {
  ask();
  if (!answer) return std::nullopt;
  platform::Value::List list;
  list.reserve(answer->windows.size());
  for (const KwinWindow& w : answer->windows) list.push_back(describeWindow(answer->pid, w));
  return platform::Value(std::move(list));
}

}  // namespace kwin
