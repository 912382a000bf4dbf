// Reading the extension's replies and signals through libdbus's iterators, signature first.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "shell_interface.h"

namespace platform::gnome {

// Each is absent unless the message is a method return or signal whose signature is exactly the
// interface's.
std::optional<std::uint32_t> decodeVersion(DBusMessage* message);
std::optional<std::int32_t> decodeFocusedPid(DBusMessage* message);
std::optional<std::vector<ShellWindow>> decodeWindows(DBusMessage* message);
std::optional<PointerReading> decodePointer(DBusMessage* message);

}  // namespace platform::gnome
