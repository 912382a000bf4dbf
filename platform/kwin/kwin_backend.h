// The KWin backend: a script of ours run inside the compositor for each query.
#pragma once

#include <dbus/dbus.h>

#include <optional>
#include <string>

#include "platform/dbus/session_bus.h"
#include "platform/platform.h"

namespace platform::kwin {

// Takes over the run's bus connection from the desktop choice, with the unique name owning
// org.kde.KWin and our module's reply to FocusedWindows() when the choice trusted it (null when
// the module is absent, disabled or of another version: the script answers then).
void useCompositor(DBusConnection* conn, const std::string& owner, dbus::Message moduleFocused);
// Closes it.
void dropConnection();

// One query answers both, within queryMs from the first of them, then ownersMs for Xwayland's
// owners of X11 windows: the active window's process, and that process's windows (the script
// describes no others), eagerly.
platform::AppRef frontmostApplication(int queryMs, int ownersMs);
std::optional<platform::Value> copyOnScreenWindowList(int queryMs, int ownersMs);

// The sentry's side: our module's pointer state, kept from its signals, beside Xwayland's
// reading. watchDrags() also lets the run loop sleep through idle ticks.
void watchDrags();
std::uint64_t pressedMouseButtons();
std::int64_t changeCount();
std::optional<std::int64_t> changeCountAtPress();

}  // namespace platform::kwin
