// The GNOME backend's state, all of it: the one connection to the shell, whom the probe asks, and
// the sentry's view of the pointer.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dbus/session_bus.h"
#include "shell_interface.h"

namespace platform::gnome {

struct ProbeState {
  // The unique name of the extension's owner the desktop choice trusted; "" when none.
  std::string trustedOwner;
  // That owner's reply to FocusedWindows(), asked by the choice; serves the first call only.
  dbus::Message earlyFocusedWindows;
};

struct DragWatchState {
  bool watching = false;
  bool filterAdded = false;
  std::int64_t lastAttemptNs = 0;
  // The unique names owning the shell's name and the extension's, as the bus last said.
  std::string shellOwner;
  std::string probesOwner;
  dbus_uint32_t shellOwnerCall = 0;
  dbus_uint32_t probesOwnerCall = 0;
  // The owner our Watch went to: only its reply and signals count.
  std::string watched;
  dbus_uint32_t watchCall = 0;
  // The last drag counter that owner announced: our count moves by its differences only, so a new
  // owner (a re-enabled extension counting from 0) or a reconnection never moves it by itself.
  bool hasOwnerCount = false;
  std::uint64_t ownerCount = 0;
  bool primaryDown = false;
  std::int64_t count = 0;
  // Our count when the owner told of the press in progress; absent while the button is up, or
  // when the press began before the owner was watched.
  std::optional<std::int64_t> countAtPress;
};

struct State {
  // The process's one connection to the shell, shared by the probe's calls and the sentry: null
  // until the desktop choice handed over its own, or after it was lost and not yet opened again.
  DBusConnection* connection = nullptr;
  ProbeState probe;
  DragWatchState drags;
};

// The process's one GNOME state.
inline State& state() {
  static State s;
  return s;
}

}  // namespace platform::gnome
