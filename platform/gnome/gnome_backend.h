// The GNOME backend: our Shell extension asked over the session bus.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dbus/session_bus.h"
#include "platform/linux_shared/running_app.h"
#include "platform/platform.h"

namespace platform::gnome {

// The extension's answer to Version() is ours: the choice asks it with its other questions.
bool answersOurVersion(DBusMessage* reply);

// Keeps the run's bus connection, handed over by the desktop choice, with the unique name of the
// extension's trusted owner ("" when the extension did not answer): the probe's calls go to that
// owner only. focusedWindows is that owner's reply to FocusedWindows(), when the choice asked it
// already.
void keepConnection(DBusConnection* conn, const std::string& owner, dbus::Message focusedWindows);

// The focused process, with its windows (owner, layer, alpha and bounds) described from the same
// answer, as the window list gives them. The choice's reply serves the first call; a later one, or
// a first whose reply did not come in the choice's time, asks again and waits until by.desktop.
platform::AppRef frontmostApplication(const linux_desktop::ProbeDeadlines& by);

// The sentry's side: the extension's pointer state, kept from its signals. watchDrags() also
// lets the run loop sleep through idle ticks (platform/posix/quiet_period.h).
void watchDrags();
std::uint64_t pressedMouseButtons();
std::int64_t changeCount();
std::optional<std::int64_t> changeCountAtPress();

}  // namespace platform::gnome
