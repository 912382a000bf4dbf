// The platform operations on Linux: each goes to the desktop backend chosen for the process.
#include "desktop_backend.h"
#include "platform/linux_shared/executable_path.h"
#include "platform/platform.h"
#include "platform/linux_shared/running_app.h"

namespace platform {

// The backends keep their counts themselves; this only stands for "the drag pasteboard".
struct Pasteboard {};

AppRef frontmostApplication() {
  const linux_desktop::DesktopBackend& backend = linux_desktop::chosenBackend();
  // Counted from here: the choice's own waits have shares of their own.
  auto desktop = linux_desktop::Deadline::in(backend.desktopShare);
  return backend.frontmostApplication({desktop, desktop + backend.ownersShare});
}

std::int32_t processIdentifier(const RunningApp& app) { return app.pid; }

std::optional<std::string> bundlePath(const RunningApp& app) {
  return linux_desktop::executablePath(app.pid);
}

std::optional<Value> copyOnScreenWindowList(const RunningApp& app) {
  return linux_desktop::chosenBackend().copyOnScreenWindowList(app);
}

std::optional<Value> linux_desktop::windowsFromTheAnswer(const RunningApp& app) {
  return Value(app.windows);
}

std::uint64_t pressedMouseButtons() { return linux_desktop::chosenBackend().pressedMouseButtons(); }

Pasteboard* dragPasteboard() {
  static Pasteboard board;
  static bool watching = false;
  if (!watching) {
    watching = true;
    linux_desktop::chosenBackend().watchDrags();
  }
  return &board;
}

std::int64_t changeCount(Pasteboard* /*board*/) {
  return linux_desktop::chosenBackend().changeCount();
}

std::optional<std::int64_t> changeCountAtPress(Pasteboard* /*board*/) {
  return linux_desktop::chosenBackend().changeCountAtPress();
}

}  // namespace platform
