// The X11 backend's answers to the platform operations, which the Linux layer dispatches to.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace x11 {

platform::AppRef frontmostApplication();
std::optional<platform::Value> copyOnScreenWindowList();
std::uint64_t pressedMouseButtons();

struct Pasteboard;
Pasteboard* dragPasteboard();
std::int64_t changeCount(Pasteboard* board);

}  // namespace x11
