// The sentry's view of the pointer on GNOME: our extension, followed as every companion of ours
// inside a compositor is (platform/dbus/companion_drag_watch.h), on the connection the probe's
// calls share.
#include <optional>

#include "connection.h"
#include "gnome_backend.h"
#include "platform/dbus/companion_drag_watch.h"
#include "platform/posix/quiet_period.h"
#include "shell_interface.h"
#include "state.h"

namespace platform::gnome {

namespace {

dbus::CompanionWatch& drags() {
  dbus::CompanionWatch& w = state().drags;
  if (!w.connection) {
    w.companion = {kGnomeShellBusName, kShellBusName, kShellPath, kShellInterface};
    w.connection = &state().connection;
  }
  return w;
}

std::optional<platform::posix::QuietPeriod> quietPeriod() { return dbus::quietPeriod(drags()); }

}  // namespace

void watchDrags() {
  platform::posix::setQuietPeriodSource(quietPeriod);
  dbus::startWatch(drags());
}

std::uint64_t pressedMouseButtons() {
  if (!drags().watching) watchDrags();
  dbus::takeArrivals(drags());
  return drags().primaryDown ? 1 : 0;
}

// What came in with the last reading of the buttons.
std::int64_t changeCount() { return drags().count; }

std::optional<std::int64_t> changeCountAtPress() { return drags().countAtPress; }

}  // namespace platform::gnome
