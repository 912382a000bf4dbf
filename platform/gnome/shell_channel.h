// The process's one connection to the extension, shared by the probe's calls and the sentry.
#pragma once

#include <dbus/dbus.h>

namespace gnome {

// Null until the desktop choice opened it, or after it was lost and not yet opened again.
DBusConnection*& shellConnection();

}  // namespace gnome
