// A private connection to the session bus, opened so that libdbus can neither print nor abort.
#pragma once

#include <dbus/dbus.h>

#include <optional>
#include <string>

namespace gnome {

// The session bus's address, its unix-socket entries only (no TCP name lookups, no programs
// started), guids left out; absent when there is none.
std::optional<std::string> sessionBusAddress();

// Connects without waiting for anything but the socket's connect, and queues Hello (the bus
// wants it first; its reply needs no reading). Null on failure.
DBusConnection* openSessionBus();

// Closes and releases; the pointer becomes null.
void closeSessionBus(DBusConnection*& conn);

// A method call on our extension's object, which never starts a service to answer it.
DBusMessage* newShellCall(const char* member);

// Sends and waits at most timeoutMs for the reply; null on an error, a timeout or a lost bus.
DBusMessage* callAndWait(DBusConnection* conn, DBusMessage* call, int timeoutMs);

}  // namespace gnome
