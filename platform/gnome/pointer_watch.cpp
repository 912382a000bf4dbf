// The sentry's view of the pointer on GNOME: the extension announces the primary button and its
// drag counter by signal whenever either changes, so a tick only reads what already came in on
// the socket; while nobody touches the mouse there is no traffic at all. One connection is kept;
// without the extension or the bus the button reads as up, and the count stays put.
#include <time.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "gnome_backend.h"
#include "platform/dbus/session_bus.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/posix/quiet_period.h"
#include "reply_decoding.h"
#include "shell_channel.h"
#include "shell_interface.h"

namespace gnome {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kReconnectPauseNs = kNsPerSecond;

// Plain data only: the process may end from another thread while a tick runs.
bool watching = false;
bool filterAdded = false;
std::int64_t lastAttemptNs = 0;
// The unique name holding the extension's name now, when known; only its signals count.
std::string owner;
// The last drag counter that owner announced: our count moves by its differences only, so a new
// owner (a restarted shell counting from 0) or a reconnection never moves it by itself.
bool hasOwnerCount = false;
std::uint64_t ownerCount = 0;
bool primaryDown = false;
std::int64_t count = 0;
dbus_uint32_t pointerCallSerial = 0;
// Set when a message turns the button from up to down: the dispatch stops there for this tick,
// so the press is read before the drag it starts, even when both came in the same tick.
bool pressArrived = false;

using platform::posix::monotonicNowNs;

void apply(const PointerReading& reading) {
  if (hasOwnerCount && reading.dragCount > ownerCount)
    count = static_cast<std::int64_t>(static_cast<std::uint64_t>(count) +
                                      (reading.dragCount - ownerCount));
  hasOwnerCount = true;
  ownerCount = reading.dragCount;
  if (reading.primaryDown && !primaryDown) pressArrived = true;
  primaryDown = reading.primaryDown;
}

void forgetOwner() {
  owner.clear();
  hasOwnerCount = false;
  primaryDown = false;
  pointerCallSerial = 0;
}

void addMatch(DBusConnection* conn, const char* rule) {
  DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                   DBUS_INTERFACE_DBUS, "AddMatch");
  if (call && !dbus_message_append_args(call, DBUS_TYPE_STRING, &rule, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    return;
  }
  sessionbus::sendWithoutReply(conn, call);
}

void askPointer(DBusConnection* conn) {
  pointerCallSerial = 0;
  DBusMessage* call = newShellCall("Pointer");
  if (!call) return;
  dbus_uint32_t serial = 0;
  if (dbus_connection_send(conn, call, &serial)) pointerCallSerial = serial;
  dbus_message_unref(call);
}

bool isOwnerChange(DBusMessage* m) {
  return dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
         dbus_message_has_sender(m, DBUS_SERVICE_DBUS) && dbus_message_has_signature(m, "sss");
}

DBusHandlerResult onMessage(DBusConnection* conn, DBusMessage* m, void* /*unused*/) {
  if (isOwnerChange(m)) {
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    DBusMessageIter iter;
    dbus_message_iter_init(m, &iter);
    dbus_message_iter_get_basic(&iter, &name);
    dbus_message_iter_next(&iter);
    dbus_message_iter_get_basic(&iter, &oldOwner);
    dbus_message_iter_next(&iter);
    dbus_message_iter_get_basic(&iter, &newOwner);
    if (std::strcmp(name, kShellBusName) != 0) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    forgetOwner();
    if (*newOwner) {
      owner = newOwner;
      askPointer(conn);
    }
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  const char* sender = dbus_message_get_sender(m);
  int type = dbus_message_get_type(m);
  if (type == DBUS_MESSAGE_TYPE_SIGNAL) {
    if (!dbus_message_is_signal(m, kShellInterface, "PointerChanged") ||
        !dbus_message_has_path(m, kShellPath) || owner.empty() || !sender || owner != sender)
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    if (auto reading = decodePointer(m)) apply(*reading);
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
      pointerCallSerial != 0 && dbus_message_get_reply_serial(m) == pointerCallSerial) {
    pointerCallSerial = 0;
    if (type == DBUS_MESSAGE_TYPE_ERROR || !sender) return DBUS_HANDLER_RESULT_HANDLED;
    // The first answer names the owner; one from any other is stale.
    if (owner.empty()) owner = sender;
    if (owner == sender) {
      if (auto reading = decodePointer(m)) apply(*reading);
    }
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Subscribes before asking, so that no change after the answer can be missed. The rule names the
// well-known name as sender, which the bus resolves to its owner at each signal, so it follows the
// extension across disable/enable and a shell restart without being sent again.
void subscribe(DBusConnection* conn) {
  filterAdded = dbus_connection_add_filter(conn, onMessage, nullptr, nullptr);
  if (!filterAdded) return;
  std::string ownerRule = std::string("type='signal',sender='") + DBUS_SERVICE_DBUS + "',path='" +
                          DBUS_PATH_DBUS + "',interface='" + DBUS_INTERFACE_DBUS +
                          "',member='NameOwnerChanged',arg0='" + kShellBusName + "'";
  std::string pointerRule = std::string("type='signal',sender='") + kShellBusName + "',path='" +
                            kShellPath + "',interface='" + kShellInterface +
                            "',member='PointerChanged'";
  addMatch(conn, ownerRule.c_str());
  addMatch(conn, pointerRule.c_str());
  askPointer(conn);
}

void loseConnection() {
  DBusConnection*& conn = shellConnection();
  if (conn && filterAdded) dbus_connection_remove_filter(conn, onMessage, nullptr);
  filterAdded = false;
  sessionbus::closeSessionBus(conn);
  forgetOwner();
  lastAttemptNs = monotonicNowNs();
}

// A connection to read, opened again at most once a second after a loss; never waits.
DBusConnection* connection() {
  DBusConnection*& conn = shellConnection();
  if (conn) {
    if (!filterAdded) subscribe(conn);
    return conn;
  }
  std::int64_t now = monotonicNowNs();
  if (now - lastAttemptNs < kReconnectPauseNs) return nullptr;
  lastAttemptNs = now;
  conn = sessionbus::openSessionBus();
  if (conn) subscribe(conn);
  return conn;
}

// Reads what the socket holds without waiting and applies it, up to the first press.
void takeArrivals() {
  DBusConnection* conn = connection();
  if (!conn) return;
  dbus_connection_read_write(conn, 0);
  pressArrived = false;
  while (!pressArrived && dbus_connection_get_dispatch_status(conn) == DBUS_DISPATCH_DATA_REMAINS)
    dbus_connection_dispatch(conn);
  if (!dbus_connection_get_is_connected(conn)) loseConnection();
}

// With the button up, ticks change nothing until something arrives on the socket or, without a
// connection, the next attempt is due: the run loop may sleep until then. Messages already taken
// off the socket, or still to send, must be seen to first: they would not wake the sleep.
std::optional<platform::posix::QuietPeriod> quietPeriod() {
  if (primaryDown) return std::nullopt;
  DBusConnection* conn = shellConnection();
  if (!conn) return platform::posix::QuietPeriod{-1, lastAttemptNs + kReconnectPauseNs};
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
  watching = true;
  lastAttemptNs = monotonicNowNs();
  connection();
}

std::uint64_t pressedMouseButtons() {
  if (!watching) watchDrags();
  takeArrivals();
  return primaryDown ? 1 : 0;
}

// What came in with the last reading of the buttons: reading more here could take the press and
// the drag it starts in one step, and the sentry would see no change between them.
std::int64_t changeCount() { return count; }

}  // namespace gnome
