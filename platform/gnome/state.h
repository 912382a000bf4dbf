// The GNOME backend's state, all of it: the one connection to the shell, whom the probe asks, and
// the sentry's view of the pointer.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <string>

#include "platform/dbus/companion_drag_watch.h"
#include "platform/dbus/session_bus.h"
#include "shell_interface.h"

namespace platform::gnome {

struct ProbeState {
  // The unique name of the extension's owner the desktop choice trusted; "" when none.
  std::string trustedOwner;
  // That owner's reply to FocusedWindows(), asked by the choice; serves the first call only.
  dbus::Message earlyFocusedWindows;
};

struct State {
  // The process's one connection to the shell, shared by the probe's calls and the sentry: null
  // until the desktop choice handed over its own, or after it was lost and not yet opened again.
  DBusConnection* connection = nullptr;
  ProbeState probe;
  dbus::CompanionWatch drags;
};

// The process's one GNOME state.
inline State& state() {
  static State s;
  return s;
}

}  // namespace platform::gnome
