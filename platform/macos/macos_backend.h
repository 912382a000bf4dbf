// The macOS backend's answers to the platform operations, which the seam's definitions
// (seam.mm) hand on: the same roles as every Linux backend (platform/linux/desktop_backend.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform::macos {

// queries.mm
AppRef frontmostApplication();
std::int32_t processIdentifier(const RunningApp& app);
std::optional<std::string> bundlePath(const RunningApp& app);
// Every process's on-screen windows, as CoreGraphics describes them.
std::optional<Value> copyOnScreenWindowList();

// drag_watch.mm
std::uint64_t pressedMouseButtons();
Pasteboard* dragPasteboard();
std::int64_t changeCount(Pasteboard* board);
std::optional<std::int64_t> changeCountAtPress(Pasteboard* board);

}  // namespace platform::macos
