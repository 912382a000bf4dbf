// The sentry's view of the pointer on GNOME: the extension tells its watchers, and only them, the
// primary button and its drag counter whenever either changes, so a tick only reads what already
// came in on the socket; while nobody touches the mouse there is no traffic at all. One
// connection is kept. The extension counts only while the connection owning its name also owns
// the shell's (the shell exports both): then we watch it, and again whenever that owner changes,
// so a sentry started before the extension, or across a lock screen, takes it up when it comes.
// Without it, or without the bus, the button reads as up and the count stays put.
#include <poll.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "connection.h"
#include "gnome_backend.h"
#include "platform/dbus/session_bus.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/posix/quiet_period.h"
#include "reply_decoding.h"
#include "shell_interface.h"
#include "state.h"

namespace platform::gnome {

namespace {

using platform::posix::kNsPerSecond;
constexpr std::int64_t kReconnectPauseNs = kNsPerSecond;
// Reads of the socket within one tick while it holds data: libdbus takes 2 to 4 KiB a read, so
// this keeps up with about 64 KiB of other traffic a tick without letting it stretch the tick.
constexpr int kReadsPerTick = 16;

DragWatchState& drags = state().drags;

using platform::posix::monotonicNowNs;

// The extension announces a press before the drag it starts, and one reading telling of both
// puts the press first; a press is taken as begun only when the owner's earlier reading had the
// button up, not from the first reading of a new owner.
void apply(const PointerReading& reading) {
  if (!reading.primaryDown) drags.countAtPress.reset();
  else if (drags.hasOwnerCount && !drags.primaryDown) drags.countAtPress = drags.count;
  if (drags.hasOwnerCount && reading.dragCount > drags.ownerCount)
    drags.count = static_cast<std::int64_t>(static_cast<std::uint64_t>(drags.count) +
                                            (reading.dragCount - drags.ownerCount));
  drags.hasOwnerCount = true;
  drags.ownerCount = reading.dragCount;
  drags.primaryDown = reading.primaryDown;
}

void forgetWatched() {
  drags.watched.clear();
  drags.watchCall = 0;
  drags.hasOwnerCount = false;
  drags.primaryDown = false;
  drags.countAtPress.reset();
}

// A unique connection name, or "": anything else must not become a destination.
std::string uniqueOrEmpty(const char* name) { return dbus::isUniqueName(name) ? name : ""; }

dbus_uint32_t send(DBusConnection* conn, DBusMessage* call) {
  dbus_uint32_t serial = 0;
  if (call && !dbus_connection_send(conn, call, &serial)) serial = 0;
  if (call) dbus_message_unref(call);
  return serial;
}

DBusMessage* busCall(const char* member, const char* arg) {
  DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                   DBUS_INTERFACE_DBUS, member);
  if (call && !dbus_message_append_args(call, DBUS_TYPE_STRING, &arg, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    return nullptr;
  }
  return call;
}

// Watches the extension when the shell owns its name, and forgets it when not; sent to the
// owner's unique name, so a change of owner meanwhile cannot take the call elsewhere.
void followOwners(DBusConnection* conn) {
  bool trusted = !drags.probesOwner.empty() && drags.probesOwner == drags.shellOwner;
  if (trusted && drags.watched == drags.probesOwner) return;
  forgetWatched();
  if (!trusted) return;
  drags.watched = drags.probesOwner;
  DBusMessage* call = newShellCall("Watch");
  if (call && !dbus_message_set_destination(call, drags.watched.c_str())) {
    dbus_message_unref(call);
    call = nullptr;
  }
  drags.watchCall = send(conn, call);
}

bool fromBus(DBusMessage* m) { return dbus_message_has_sender(m, DBUS_SERVICE_DBUS); }

bool isOwnerChange(DBusMessage* m) {
  return dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged") && fromBus(m) &&
         dbus_message_has_signature(m, "sss");
}

void takeOwnerChange(DBusConnection* conn, DBusMessage* m) {
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                             DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID))
    return;
  if (std::strcmp(name, kGnomeShellBusName) == 0) drags.shellOwner = uniqueOrEmpty(newOwner);
  else if (std::strcmp(name, kShellBusName) == 0) drags.probesOwner = uniqueOrEmpty(newOwner);
  else return;
  followOwners(conn);
}

// GetNameOwner's answer, an error meaning no owner; the bus sends it and the owner changes in
// the order they happened, so the later one read is the one that holds.
void takeOwnerReply(DBusConnection* conn, DBusMessage* m, std::string& owner) {
  const char* name = nullptr;
  owner.clear();
  if (dbus::carries(m, DBUS_TYPE_STRING_AS_STRING) &&
      dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
    owner = uniqueOrEmpty(name);
  followOwners(conn);
}

DBusHandlerResult onMessage(DBusConnection* conn, DBusMessage* m, void* /*unused*/) {
  const int type = dbus_message_get_type(m);
  // The sentry serves nothing: calls are dropped unanswered, so a flood of them costs no writes.
  if (type == DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_HANDLED;
  if (isOwnerChange(m)) {
    takeOwnerChange(conn, m);
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  const char* sender = dbus_message_get_sender(m);
  const bool fromWatched = sender && !drags.watched.empty() && drags.watched == sender;
  if (type == DBUS_MESSAGE_TYPE_SIGNAL) {
    if (fromWatched && dbus_message_is_signal(m, kShellInterface, "PointerChanged") &&
        dbus_message_has_path(m, kShellPath)) {
      if (auto reading = decodePointer(m)) apply(*reading);
    }
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  const dbus_uint32_t replyTo = dbus_message_get_reply_serial(m);
  if (replyTo == 0) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  if (replyTo == drags.shellOwnerCall && fromBus(m)) {
    drags.shellOwnerCall = 0;
    takeOwnerReply(conn, m, drags.shellOwner);
  } else if (replyTo == drags.probesOwnerCall && fromBus(m)) {
    drags.probesOwnerCall = 0;
    takeOwnerReply(conn, m, drags.probesOwner);
  } else if (replyTo == drags.watchCall && fromWatched) {
    drags.watchCall = 0;
    if (auto reading = decodePointer(m)) apply(*reading);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

// Subscribes to both names' changes before asking their owners, so that no change after an
// answer can be missed.
void subscribe(DBusConnection* conn) {
  drags.filterAdded = dbus_connection_add_filter(conn, onMessage, nullptr, nullptr);
  if (!drags.filterAdded) return;
  for (const char* name : {kGnomeShellBusName, kShellBusName}) {
    std::string rule = std::string("type='signal',sender='") + DBUS_SERVICE_DBUS + "',path='" +
                       DBUS_PATH_DBUS + "',interface='" + DBUS_INTERFACE_DBUS +
                       "',member='NameOwnerChanged',arg0='" + name + "'";
    dbus::sendWithoutReply(conn, busCall("AddMatch", rule.c_str()));
  }
  drags.shellOwnerCall = send(conn, busCall("GetNameOwner", kGnomeShellBusName));
  drags.probesOwnerCall = send(conn, busCall("GetNameOwner", kShellBusName));
}

void loseConnection() {
  DBusConnection*& conn = state().connection;
  if (conn && drags.filterAdded) dbus_connection_remove_filter(conn, onMessage, nullptr);
  drags.filterAdded = false;
  dbus::closeSessionBus(conn);
  drags.shellOwner.clear();
  drags.probesOwner.clear();
  drags.shellOwnerCall = 0;
  drags.probesOwnerCall = 0;
  forgetWatched();
  drags.lastAttemptNs = monotonicNowNs();
}

// A connection to read, opened again at most once a second after a loss; never waits.
DBusConnection* connection() {
  DBusConnection*& conn = state().connection;
  if (conn) {
    if (!drags.filterAdded) subscribe(conn);
    return conn;
  }
  std::int64_t now = monotonicNowNs();
  if (now - drags.lastAttemptNs < kReconnectPauseNs) return nullptr;
  drags.lastAttemptNs = now;
  conn = dbus::openSessionBus();
  if (conn) subscribe(conn);
  return conn;
}

bool socketHasData(DBusConnection* conn) {
  int fd = -1;
  if (!dbus_connection_get_unix_fd(conn, &fd)) return false;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && p.revents != 0;
}

// Reads and applies what the socket holds without waiting, read after read while it has more.
void takeArrivals() {
  DBusConnection* conn = connection();
  if (!conn) return;
  for (int reads = 0; reads < kReadsPerTick; ++reads) {
    if (reads > 0 && !socketHasData(conn)) break;
    dbus_connection_read_write(conn, 0);
    while (dbus_connection_get_dispatch_status(conn) == DBUS_DISPATCH_DATA_REMAINS)
      dbus_connection_dispatch(conn);
    if (!dbus_connection_get_is_connected(conn)) break;
  }
  if (!dbus_connection_get_is_connected(conn)) loseConnection();
}

// With the button up, ticks change nothing until something arrives on the socket or, without a
// connection, the next attempt is due: the run loop may sleep until then. Messages already taken
// off the socket, or still to send, must be seen to first: they would not wake the sleep.
std::optional<platform::posix::QuietPeriod> quietPeriod() {
  if (drags.primaryDown) return std::nullopt;
  DBusConnection* conn = state().connection;
  if (!conn) return platform::posix::QuietPeriod{-1, drags.lastAttemptNs + kReconnectPauseNs};
  int fd = -1;
  if (dbus_connection_get_dispatch_status(conn) != DBUS_DISPATCH_COMPLETE ||
      dbus_connection_has_messages_to_send(conn) || !dbus_connection_get_unix_fd(conn, &fd))
    return std::nullopt;
  // Nothing else is due; an hour stands for "until the socket speaks".
  return platform::posix::QuietPeriod{fd, monotonicNowNs() + 3600 * kNsPerSecond};
}

}  // namespace

void watchDrags() {
  platform::posix::setQuietPeriodSource(quietPeriod);
  drags.watching = true;
  drags.lastAttemptNs = monotonicNowNs();
  connection();
}

std::uint64_t pressedMouseButtons() {
  if (!drags.watching) watchDrags();
  takeArrivals();
  return drags.primaryDown ? 1 : 0;
}

// What came in with the last reading of the buttons.
std::int64_t changeCount() { return drags.count; }

std::optional<std::int64_t> changeCountAtPress() { return drags.countAtPress; }

}  // namespace platform::gnome
