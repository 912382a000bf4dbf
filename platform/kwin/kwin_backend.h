// The KWin backend: a script of ours run inside the compositor for each query.
#pragma once

#include <dbus/dbus.h>

#include <optional>
#include <string>

#include "platform/linux_shared/running_app.h"
#include "platform/platform.h"

namespace platform::kwin {

// Takes over the run's bus connection from the desktop choice, with the unique name owning
// org.kde.KWin.
void keepConnection(DBusConnection* conn, const std::string& owner);

// The sentry reads X11 under KWin: the bus connection is closed (no connection kept that is never
// read), and X11's drag watch started.
void watchDrags();

// One query, by by.desktop, then by.owners for Xwayland's owners of X11 windows: the active
// window's process, carrying that process's windows (the script describes no others).
platform::AppRef frontmostApplication(const linux_desktop::ProbeDeadlines& by);

}  // namespace platform::kwin
