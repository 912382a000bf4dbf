// The sentry's view of the pointer on KDE Plasma: our KWin module, followed as every companion of
// ours inside a compositor is (platform/dbus/companion_drag_watch.h), on the connection the
// desktop choice handed over, beside Xwayland's own reading, which still sees the X11 drags KWin
// does not (XTest input that stays inside Xwayland). A drag both see is one press with a count
// that moved: one start line.
#include <algorithm>

#include "connection.h"
#include "kwin_backend.h"
#include "module_interface.h"
#include "platform/dbus/companion_drag_watch.h"
#include "platform/posix/quiet_period.h"
#include "platform/x11/x11_backend.h"
#include "state.h"

namespace platform::kwin {

namespace {

dbus::CompanionWatch& module() {
  dbus::CompanionWatch& w = state().drags;
  if (!w.connection) {
    w.companion = {kKwinBusName, kModuleBusName, kModulePath, kModuleInterface};
    w.connection = &state().connection;
  }
  return w;
}

std::int64_t sum(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// Quiet only while both are: until the sooner end, woken by either socket.
std::optional<platform::posix::QuietPeriod> quietPeriod() {
  std::optional<platform::posix::QuietPeriod> x11 = x11::dragQuietPeriod();
  if (!x11) return std::nullopt;
  std::optional<platform::posix::QuietPeriod> companion = dbus::quietPeriod(module());
  if (!companion) return std::nullopt;
  return platform::posix::QuietPeriod{x11->fd, std::min(x11->untilNs, companion->untilNs),
                                      companion->fd};
}

}  // namespace

void watchDrags() {
  x11::watchDrags();
  platform::posix::setQuietPeriodSource(quietPeriod);
  dbus::startWatch(module());
}

std::uint64_t pressedMouseButtons() {
  if (!module().watching) watchDrags();
  dbus::takeArrivals(module());
  return x11::pressedMouseButtons() | (module().primaryDown ? 1 : 0);
}

std::int64_t changeCount() { return sum(x11::changeCount(), module().count); }

// Where either reading saw the press begin: its count then, with the other's as it stands.
std::optional<std::int64_t> changeCountAtPress() {
  const std::optional<std::int64_t> x11AtPress = x11::changeCountAtPress();
  const std::optional<std::int64_t>& moduleAtPress = module().countAtPress;
  if (!x11AtPress && !moduleAtPress) return std::nullopt;
  return sum(x11AtPress.value_or(x11::changeCount()), moduleAtPress.value_or(module().count));
}

}  // namespace platform::kwin
