// Reaching our extension: the shell's bus name and calls to the extension's object.
#pragma once

#include <dbus/dbus.h>

#include "shell_interface.h"

namespace platform::gnome {

// The shell's own name: our extension's name is trusted only from the connection holding it.
inline constexpr const char* kGnomeShellBusName = "org.gnome.Shell";

// A method call on our extension's object, addressed to destination (a well-formed bus name: the
// extension's, or its owner's unique name), which never starts a service to answer it.
inline DBusMessage* newShellCall(const char* member, const char* destination = kShellBusName) {
  DBusMessage* call =
      dbus_message_new_method_call(destination, kShellPath, kShellInterface, member);
  if (call) dbus_message_set_auto_start(call, FALSE);
  return call;
}

}  // namespace platform::gnome
