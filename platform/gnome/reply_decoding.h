// Reading the extension's replies and signals through libdbus's iterators, signature first.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <optional>

#include "shell_interface.h"

namespace platform::gnome {

// Each is absent unless the message is a method return or signal whose signature is exactly the
// interface's.
std::optional<std::uint32_t> decodeVersion(DBusMessage* message);
std::optional<FocusedWindows> decodeFocusedWindows(DBusMessage* message);
std::optional<PointerReading> decodePointer(DBusMessage* message);

}  // namespace platform::gnome
