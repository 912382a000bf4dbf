// The probe's questions: the application in front, and the windows of its process.
#include <memory>
#include <vector>

#include "entry.h"
#include "platform/platform.h"
#include "running_app.h"
#include "state.h"
#include "window_description.h"
#include "window_owner.h"
#include "window_text.h"

namespace platform {

namespace windows {

namespace {

struct Listing {
  DWORD pid = 0;
  Value::List windows;
};

// EnumWindows goes through the top-level windows front to back.
BOOL CALLBACK listWindowOf(HWND window, LPARAM param) {
  auto* listing = reinterpret_cast<Listing*>(param);
  if (windowOwner(window) != listing->pid) return TRUE;
  listing->windows.push_back(
      linux_desktop::describeWindow(describe(window, static_cast<std::int32_t>(listing->pid))));
  return TRUE;
}

// The top-level windows of one process (and the store-app frames that hold its windows).
std::optional<Value> windowsOfProcess(std::int32_t pid) {
  if (pid <= 0) return Value(Value::List{});
  Listing listing{static_cast<DWORD>(pid), {}};
  if (!EnumWindows(listWindowOf, reinterpret_cast<LPARAM>(&listing))) return std::nullopt;
  return Value(std::move(listing.windows));
}

}  // namespace

}  // namespace windows

AppRef frontmostApplication() {
  windows::enterBackend();
  HWND front = GetForegroundWindow();
  if (!front || windows::isDesktopShellWindow(front)) return nullptr;
  DWORD pid = windows::windowOwner(front);
  if (pid == 0) return nullptr;
  return std::make_shared<const RunningApp>(RunningApp{static_cast<std::int32_t>(pid)});
}

std::int32_t processIdentifier(const RunningApp& app) { return app.pid; }

std::optional<std::string> bundlePath(const RunningApp& app) {
  windows::enterBackend();
  if (app.pid <= 0) return std::nullopt;
  return windows::processImagePath(static_cast<DWORD>(app.pid));
}

std::optional<Value> copyOnScreenWindowList(const RunningApp& app) {
  windows::enterBackend();
  return windows::windowsOfProcess(app.pid);
}

}  // namespace platform
