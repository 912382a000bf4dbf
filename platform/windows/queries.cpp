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
  listing->windows.push_back(linux_desktop::describeListedWindow(
      static_cast<std::int32_t>(listing->pid), describe(window)));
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
  windows::State& s = windows::state();
  s.frontmostPid = -1;
  HWND front = GetForegroundWindow();
  if (!front || windows::isDesktopShellWindow(front)) return nullptr;
  DWORD pid = windows::windowOwner(front);
  if (pid == 0) return nullptr;
  s.frontmostPid = static_cast<std::int32_t>(pid);
  return std::make_shared<const RunningApp>(RunningApp{s.frontmostPid});
}

std::int32_t processIdentifier(const RunningApp& app) { return app.pid; }

std::optional<std::string> bundlePath(const RunningApp& app) {
  windows::enterBackend();
  if (app.pid <= 0) return std::nullopt;
  return windows::processImagePath(static_cast<DWORD>(app.pid));
}

std::optional<Value> copyOnScreenWindowList() {
  windows::enterBackend();
  return windows::windowsOfProcess(windows::state().frontmostPid);
}

}  // namespace platform
