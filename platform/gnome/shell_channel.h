// The process's one connection to the extension, shared by the probe's calls and the sentry.
#pragma once

#include <dbus/dbus.h>

#include "shell_interface.h"

namespace gnome {

// The shell's own name: our extension's name is trusted only from the connection holding it.
inline constexpr const char* kGnomeShellBusName = "org.gnome.Shell";

// Null until the desktop choice opened it, or after it was lost and not yet opened again.
DBusConnection*& shellConnection();

// A method call on our extension's object, which never starts a service to answer it.
inline DBusMessage* newShellCall(const char* member) {
  DBusMessage* call =
      dbus_message_new_method_call(kShellBusName, kShellPath, kShellInterface, member);
  if (call) dbus_message_set_auto_start(call, FALSE);
  return call;
}

}  // namespace gnome
