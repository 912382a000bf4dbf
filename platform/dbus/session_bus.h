// A private connection to the session bus, opened so that libdbus can neither print nor abort,
// and the few ways the desktop backends talk over it.
#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <optional>
#include <string>

namespace sessionbus {

// Owns one reference to a message; empty stands for "no reply".
struct MessageUnref {
  void operator()(DBusMessage* m) const {
    if (m) dbus_message_unref(m);
  }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// The session bus's address, its unix-socket entries only (no TCP name lookups, no programs
// started), guids left out; absent when there is none.
std::optional<std::string> sessionBusAddress();

// Connects without waiting for anything but the socket's connect, and queues Hello (the bus
// wants it first). With helloTimeoutMs above 0 it waits that long for Hello's reply, so the
// connection knows its unique name (dbus_bus_get_unique_name); otherwise the reply is left
// unread. Null on failure.
DBusConnection* openSessionBus(int helloTimeoutMs = 0);

// Closes and releases; the pointer becomes null.
void closeSessionBus(DBusConnection*& conn);

// Sends and waits at most timeoutMs for the reply; null on an error, a timeout or a lost bus.
DBusMessage* callAndWait(DBusConnection* conn, DBusMessage* call, int timeoutMs);

// Queues the message with no reply wanted, and releases it; a null message is ignored.
void sendWithoutReply(DBusConnection* conn, DBusMessage* message);

// A method return or a signal whose signature is exactly this one: an error reply carries a
// signature of its own choosing.
bool carries(DBusMessage* message, const char* signature);

}  // namespace sessionbus
