// Reading the shell's extensions interface's replies through libdbus's iterators.
#pragma once

#include <dbus/dbus.h>

#include "shell_extensions.h"

namespace platform::gnome {

// Each is absent unless the message is a method return of exactly the expected signature, every
// key the shell documents holds its documented type, and every string is of a sane length:
// anything else reads as no answer.
std::optional<ExtensionInfo> decodeExtensionInfo(DBusMessage* message, const char* uuid);
// GetExtensionErrors(uuid) -> as.
std::optional<std::vector<std::string>> decodeExtensionErrors(DBusMessage* message);
// org.freedesktop.DBus.Properties.Get -> v holding b, or s.
std::optional<bool> decodeBoolProperty(DBusMessage* message);
std::optional<std::string> decodeStringProperty(DBusMessage* message);
// EnableExtension(uuid) -> b.
std::optional<bool> decodeEnableResult(DBusMessage* message);

}  // namespace platform::gnome
