// Reading our KWin module's FocusedWindows() reply, strictly: the same answer the script gives,
// in D-Bus types, so the rest (Xwayland's owners, the window descriptions) is shared.
#pragma once

#include <dbus/dbus.h>

#include <optional>

#include "module_interface.h"
#include "reply_decoding.h"

namespace platform::kwin {

// (i pid, a(u flags, u x11Window, d opacity, d width, d height)): absent unless the message is a
// method return of exactly that signature, with no unknown flag, an X11 id only on an X11 window,
// opacity in [0, 1], width and height in [0, 2^31 - 1], a pid not below 0 and at most one active
// window.
std::optional<KwinAnswer> readModuleAnswer(DBusMessage* reply);

}  // namespace platform::kwin
