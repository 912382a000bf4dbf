// The sentry's view of the pointer from a companion of ours inside the compositor (GNOME Shell's
// extension, KWin's module): it tells its watchers, and only them, the primary button and its
// drag counter whenever either changes, so a tick only reads what already came in on the socket.
// The companion counts only while the connection owning its name also owns the compositor's
// (it lives inside the compositor and speaks on its connection): then it is watched, and again
// whenever that owner changes, so a sentry started before the companion, or across its restart,
// takes it up when it comes. Without it, or without the bus, the button reads as up and the count
// stays put.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/posix/quiet_period.h"
#include "pointer_reading.h"

namespace platform::dbus {

// Where the companion is: its host's bus name, and its own name, object and interface, where
// Watch(), Unwatch() and PointerChanged(bt) live.
struct Companion {
  const char* hostBusName;
  const char* busName;
  const char* path;
  const char* interface;
};

// A method return or signal carrying exactly (bt); absent otherwise.
std::optional<PointerReading> decodePointerReading(DBusMessage* message);

struct CompanionWatch {
  Companion companion;
  // The slot holding the process's connection (it may be shared with the probe's calls); the
  // watch opens it again, at most once a second, after a loss.
  DBusConnection** connection = nullptr;

  bool watching = false;
  bool filterAdded = false;
  std::int64_t lastAttemptNs = 0;
  // The unique names owning the host's name and the companion's, as the bus last said.
  std::string hostOwner;
  std::string companionOwner;
  dbus_uint32_t hostOwnerCall = 0;
  dbus_uint32_t companionOwnerCall = 0;
  // The owner our Watch went to: only its reply and signals count.
  std::string watched;
  dbus_uint32_t watchCall = 0;
  // The last drag counter that owner announced: our count moves by its differences only, so a new
  // owner (a re-enabled companion counting from 0) or a reconnection never moves it by itself.
  bool hasOwnerCount = false;
  std::uint64_t ownerCount = 0;
  bool primaryDown = false;
  std::int64_t count = 0;
  // Our count when the owner told of the press in progress; absent while the button is up, or
  // when the press began before the owner was watched.
  std::optional<std::int64_t> countAtPress;
};

// Starts following the companion (never waits).
void startWatch(CompanionWatch& watch);
// Reads and applies what the socket holds without waiting.
void takeArrivals(CompanionWatch& watch);
// With the button up: until when, and on which descriptor, nothing can change (quiet_period.h).
std::optional<platform::posix::QuietPeriod> quietPeriod(const CompanionWatch& watch);

}  // namespace platform::dbus
