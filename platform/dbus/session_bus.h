// A private connection to the session bus, opened so that libdbus can neither print, abort nor
// wait past a deadline, and the few ways the desktop backends talk over it.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/deadline.h"

namespace platform::dbus {

using platform::posix::Deadline;

// Owns one reference to a message; empty stands for "no reply".
struct MessageUnref {
  void operator()(DBusMessage* m) const {
    if (m) dbus_message_unref(m);
  }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// The session bus's unix-socket entries ("unix:path=..." or "unix:abstract=..."), in the
// address's order: no TCP name lookups, no programs started, guids left out. Without the variable,
// $XDG_RUNTIME_DIR/bus when it is our own socket. Empty when there is none.
std::vector<std::string> sessionBusEntries();

// Connects to the first entry whose socket accepts by the deadline and is served by our
// own user, and queues Hello (the bus wants it first). Nothing is read or awaited but the
// connect itself. Null on failure.
DBusConnection* openSessionBus(Deadline deadline);
// The same within a short bound, for a reconnection made from a tick.
DBusConnection* openSessionBus();

// Our unique name on conn, from Hello's reply, awaited until the deadline; null when it did not
// come in time or is not a valid unique name.
const char* uniqueName(DBusConnection* conn, Deadline deadline);

// Closes and releases; the pointer becomes null.
void closeSessionBus(DBusConnection*& conn);

// Queues the call (released here) and returns what tracks its reply; null on failure. The wait
// is the caller's: see awaitReply.
DBusPendingCall* sendCall(DBusConnection* conn, DBusMessage* call);

// Reads and writes until the call's reply comes or the deadline passes; the pending call is
// released and becomes null. Empty on a timeout or a lost bus.
Message awaitReply(DBusConnection* conn, DBusPendingCall*& pending, Deadline deadline);

// Sends and waits until the deadline at most for the reply; null on an error, a timeout or a lost bus.
DBusMessage* callAndWait(DBusConnection* conn, DBusMessage* call, Deadline deadline);

// Queues the message with no reply wanted, and releases it; a null message is ignored.
void sendWithoutReply(DBusConnection* conn, DBusMessage* message);

// Writes what is queued until the deadline, trying at least once without waiting.
void drainWrites(DBusConnection* conn, Deadline deadline);

// A method return or a signal whose signature is exactly this one: an error reply carries a
// signature of its own choosing.
bool carries(DBusMessage* message, const char* signature);

// The bus's GetNameOwner(name), which starts nothing; null on failure.
DBusMessage* nameOwnerCall(const char* name);
// The owner that reply names, when it is a well-formed unique name (":1.42"); "" otherwise.
std::string ownerFrom(DBusMessage* reply);

// A unique name as the bus daemon hands them out.
bool isUniqueName(const char* name);

}  // namespace platform::dbus
