// The desktops that answer on the session bus, asked all at once: one connection, one deadline.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <string>

#include "platform/dbus/session_bus.h"

namespace platform::linux_desktop {

struct BusDesktops {
  // The run's connection, for the backend chosen to take over; null when the bus did not answer.
  DBusConnection* conn = nullptr;
  // Unique names; "" when the name has no owner or the bus did not say in time.
  std::string gnomeShell;
  std::string kwin;
  // Set only when our extension answered Version() with ours from the shell's own connection
  // (the shell exports both names on one); otherwise it is absent, whoever holds its name.
  std::string extension;
  // The extension's FocusedWindows() reply, asked in the same round (the probe's one question does
  // not depend on the choice, only its trust does); kept only from the trusted owner.
  dbus::Message focusedWindows;
};

// Connects, then sends Hello, the owners of org.gnome.Shell, org.desktopprobes.Shell and
// org.kde.KWin, and the extension's Version() and FocusedWindows() together, and takes what came by
// the deadline. Hello's answer is awaited too: a KWin query needs our unique name.
BusDesktops openBusAndAskDesktops(dbus::Deadline deadline);

}  // namespace platform::linux_desktop
