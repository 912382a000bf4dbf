// The KWin backend: our KWin module, or a script of ours run inside the compositor for each query.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dbus/session_bus.h"
#include "platform/linux_shared/running_app.h"
#include "platform/platform.h"

namespace platform::kwin {

// Takes over the run's bus connection from the desktop choice, with the unique name owning
// org.kde.KWin and our module's reply to FocusedWindows() when the choice trusted it (null when
// the module is absent, disabled or of another version: the script answers then).
void keepConnection(DBusConnection* conn, const std::string& owner, dbus::Message moduleFocused);

// The sentry's side: our module's pointer state, kept from its signals, beside Xwayland's
// reading, on the choice's connection. watchDrags() also lets the run loop sleep through idle
// ticks.
void watchDrags();
std::uint64_t pressedMouseButtons();
std::int64_t changeCount();
std::optional<std::int64_t> changeCountAtPress();

// One query, by by.desktop, then by.owners for Xwayland's owners of X11 windows: the active
// window's process, carrying that process's windows (the script describes no others).
platform::AppRef frontmostApplication(const linux_desktop::ProbeDeadlines& by);

}  // namespace platform::kwin
