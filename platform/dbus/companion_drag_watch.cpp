#include "companion_drag_watch.h"

#include <poll.h>

#include <cstring>

#include "platform/posix/monotonic_clock.h"
#include "session_bus.h"

namespace platform::dbus {

namespace {

using platform::posix::kNsPerSecond;
constexpr std::int64_t kReconnectPauseNs = kNsPerSecond;
// Reads of the socket within one tick while it holds data: libdbus takes 2 to 4 KiB a read, so
// this keeps up with about 64 KiB of other traffic a tick without letting it stretch the tick.
constexpr int kReadsPerTick = 16;

using platform::posix::monotonicNowNs;

// The companion announces a press before the drag it starts, and one reading telling of both
// puts the press first; a press is taken as begun only when the owner's earlier reading had the
// button up, not from the first reading of a new owner.
void apply(CompanionWatch& w, const PointerReading& reading) {
  if (!reading.primaryDown)
    w.countAtPress.reset();
  else if (w.hasOwnerCount && !w.primaryDown)
    w.countAtPress = w.count;
  if (w.hasOwnerCount && reading.dragCount > w.ownerCount)
    w.count = static_cast<std::int64_t>(static_cast<std::uint64_t>(w.count) +
                                        (reading.dragCount - w.ownerCount));
  w.hasOwnerCount = true;
  w.ownerCount = reading.dragCount;
  w.primaryDown = reading.primaryDown;
}

void forgetWatched(CompanionWatch& w) {
  w.watched.clear();
  w.watchCall = 0;
  w.hasOwnerCount = false;
  w.primaryDown = false;
  w.countAtPress.reset();
}

// A unique connection name, or "": anything else must not become a destination.
std::string uniqueNameOrEmpty(const char* name) { return isUniqueName(name) ? name : ""; }

dbus_uint32_t send(DBusConnection* conn, DBusMessage* call) {
  dbus_uint32_t serial = 0;
  if (call && !dbus_connection_send(conn, call, &serial)) serial = 0;
  if (call) dbus_message_unref(call);
  return serial;
}

DBusMessage* busCall(const char* member, const char* arg) {
  DBusMessage* call =
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, member);
  if (call && !dbus_message_append_args(call, DBUS_TYPE_STRING, &arg, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    return nullptr;
  }
  return call;
}

// Watch, sent to the owner's unique name, so a change of owner meanwhile cannot take the call
// elsewhere; it never starts a service to answer it.
DBusMessage* watchCall(const CompanionWatch& w) {
  DBusMessage* call = dbus_message_new_method_call(w.watched.c_str(), w.companion.path,
                                                   w.companion.interface, "Watch");
  if (call) dbus_message_set_auto_start(call, FALSE);
  return call;
}

// Watches the companion when its host owns its name, and forgets it when not.
void followOwners(CompanionWatch& w, DBusConnection* conn) {
  bool trusted = !w.companionOwner.empty() && w.companionOwner == w.hostOwner;
  if (trusted && w.watched == w.companionOwner) return;
  forgetWatched(w);
  if (!trusted) return;
  w.watched = w.companionOwner;
  w.watchCall = send(conn, watchCall(w));
}

bool fromBus(DBusMessage* m) { return dbus_message_has_sender(m, DBUS_SERVICE_DBUS); }

bool isOwnerChange(DBusMessage* m) {
  return dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged") && fromBus(m) &&
         dbus_message_has_signature(m, "sss");
}

void takeOwnerChange(CompanionWatch& w, DBusConnection* conn, DBusMessage* m) {
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                             DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID))
    return;
  if (std::strcmp(name, w.companion.hostBusName) == 0)
    w.hostOwner = uniqueNameOrEmpty(newOwner);
  else if (std::strcmp(name, w.companion.busName) == 0)
    w.companionOwner = uniqueNameOrEmpty(newOwner);
  else
    return;
  followOwners(w, conn);
}

// GetNameOwner's answer, an error meaning no owner; the bus sends it and the owner changes in
// the order they happened, so the later one read is the one that holds.
void takeOwnerReply(CompanionWatch& w, DBusConnection* conn, DBusMessage* m, std::string& owner) {
  const char* name = nullptr;
  owner.clear();
  if (carries(m, DBUS_TYPE_STRING_AS_STRING) &&
      dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
    owner = uniqueNameOrEmpty(name);
  followOwners(w, conn);
}

DBusHandlerResult onMessage(DBusConnection* conn, DBusMessage* m, void* data) {
  CompanionWatch& w = *static_cast<CompanionWatch*>(data);
  const int type = dbus_message_get_type(m);
  // The sentry serves nothing: calls are dropped unanswered, so a flood of them costs no writes.
  if (type == DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_HANDLED;
  if (isOwnerChange(m)) {
    takeOwnerChange(w, conn, m);
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  const char* sender = dbus_message_get_sender(m);
  const bool fromWatched = sender && !w.watched.empty() && w.watched == sender;
  if (type == DBUS_MESSAGE_TYPE_SIGNAL) {
    if (fromWatched && dbus_message_is_signal(m, w.companion.interface, "PointerChanged") &&
        dbus_message_has_path(m, w.companion.path)) {
      if (auto reading = decodePointerReading(m)) apply(w, *reading);
    }
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  const dbus_uint32_t replyTo = dbus_message_get_reply_serial(m);
  if (replyTo == 0) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  if (replyTo == w.hostOwnerCall && fromBus(m)) {
    w.hostOwnerCall = 0;
    takeOwnerReply(w, conn, m, w.hostOwner);
  } else if (replyTo == w.companionOwnerCall && fromBus(m)) {
    w.companionOwnerCall = 0;
    takeOwnerReply(w, conn, m, w.companionOwner);
  } else if (replyTo == w.watchCall && fromWatched) {
    w.watchCall = 0;
    if (auto reading = decodePointerReading(m)) apply(w, *reading);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

// Subscribes to both names' changes before asking their owners, so that no change after an
// answer can be missed.
void subscribe(CompanionWatch& w, DBusConnection* conn) {
  w.filterAdded = dbus_connection_add_filter(conn, onMessage, &w, nullptr);
  if (!w.filterAdded) return;
  for (const char* name : {w.companion.hostBusName, w.companion.busName}) {
    std::string rule = std::string("type='signal',sender='") + DBUS_SERVICE_DBUS + "',path='" +
                       DBUS_PATH_DBUS + "',interface='" + DBUS_INTERFACE_DBUS +
                       "',member='NameOwnerChanged',arg0='" + name + "'";
    sendWithoutReply(conn, busCall("AddMatch", rule.c_str()));
  }
  w.hostOwnerCall = send(conn, busCall("GetNameOwner", w.companion.hostBusName));
  w.companionOwnerCall = send(conn, busCall("GetNameOwner", w.companion.busName));
}

void loseConnection(CompanionWatch& w) {
  DBusConnection*& conn = *w.connection;
  if (conn && w.filterAdded) dbus_connection_remove_filter(conn, onMessage, &w);
  w.filterAdded = false;
  closeSessionBus(conn);
  w.hostOwner.clear();
  w.companionOwner.clear();
  w.hostOwnerCall = 0;
  w.companionOwnerCall = 0;
  forgetWatched(w);
  w.lastAttemptNs = monotonicNowNs();
}

// A connection to read, opened again at most once a second after a loss; never waits.
DBusConnection* connection(CompanionWatch& w) {
  DBusConnection*& conn = *w.connection;
  if (conn) {
    if (!w.filterAdded) subscribe(w, conn);
    return conn;
  }
  std::int64_t now = monotonicNowNs();
  if (now - w.lastAttemptNs < kReconnectPauseNs) return nullptr;
  w.lastAttemptNs = now;
  conn = openSessionBus();
  if (conn) subscribe(w, conn);
  return conn;
}

bool socketHasData(DBusConnection* conn) {
  int fd = -1;
  if (!dbus_connection_get_unix_fd(conn, &fd)) return false;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && p.revents != 0;
}

}  // namespace

std::optional<PointerReading> decodePointerReading(DBusMessage* message) {
  if (!carries(message, DBUS_TYPE_BOOLEAN_AS_STRING DBUS_TYPE_UINT64_AS_STRING))
    return std::nullopt;
  dbus_bool_t down = FALSE;
  dbus_uint64_t count = 0;
  if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &down, DBUS_TYPE_UINT64, &count,
                             DBUS_TYPE_INVALID))
    return std::nullopt;
  return PointerReading{down != FALSE, count};
}

void startWatch(CompanionWatch& w) {
  w.watching = true;
  w.lastAttemptNs = monotonicNowNs();
  connection(w);
}

void takeArrivals(CompanionWatch& w) {
  DBusConnection* conn = connection(w);
  if (!conn) return;
  for (int reads = 0; reads < kReadsPerTick; ++reads) {
    if (reads > 0 && !socketHasData(conn)) break;
    dbus_connection_read_write(conn, 0);
    while (dbus_connection_get_dispatch_status(conn) == DBUS_DISPATCH_DATA_REMAINS)
      dbus_connection_dispatch(conn);
    if (!dbus_connection_get_is_connected(conn)) break;
  }
  if (!dbus_connection_get_is_connected(conn)) loseConnection(w);
}

// With the button up, ticks change nothing until something arrives on the socket or, without a
// connection, the next attempt is due: the run loop may sleep until then. Messages already taken
// off the socket, or still to send, must be seen to first: they would not wake the sleep.
std::optional<platform::posix::QuietPeriod> quietPeriod(const CompanionWatch& w) {
  if (w.primaryDown) return std::nullopt;
  DBusConnection* conn = *w.connection;
  if (!conn) return platform::posix::QuietPeriod{-1, w.lastAttemptNs + kReconnectPauseNs};
  int fd = -1;
  if (dbus_connection_get_dispatch_status(conn) != DBUS_DISPATCH_COMPLETE ||
      dbus_connection_has_messages_to_send(conn) || !dbus_connection_get_unix_fd(conn, &fd))
    return std::nullopt;
  // Nothing else is due; an hour stands for "until the socket speaks".
  return platform::posix::QuietPeriod{fd, monotonicNowNs() + 3600 * kNsPerSecond};
}

}  // namespace platform::dbus
