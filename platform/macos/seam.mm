// The platform operations on macOS: each goes to the backend's own (macos_backend.h).
#include "macos_backend.h"
#include "platform/platform.h"

namespace platform {

AppRef frontmostApplication() { return macos::frontmostApplication(); }

std::int32_t processIdentifier(const RunningApp& app) { return macos::processIdentifier(app); }

std::optional<std::string> bundlePath(const RunningApp& app) { return macos::bundlePath(app); }

// Every process's windows, whichever app asks: the window rule picks the app's by its pid.
std::optional<Value> copyOnScreenWindowList(const RunningApp& /*app*/) {
  return macos::copyOnScreenWindowList();
}

std::uint64_t pressedMouseButtons() { return macos::pressedMouseButtons(); }

Pasteboard* dragPasteboard() { return macos::dragPasteboard(); }

std::int64_t changeCount(Pasteboard* board) { return macos::changeCount(board); }

std::optional<std::int64_t> changeCountAtPress(Pasteboard* board) {
  return macos::changeCountAtPress(board);
}

}  // namespace platform
