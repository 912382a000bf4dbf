// The X11 backend's answers to the platform operations, which the Linux layer dispatches to.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace platform::x11 {

platform::AppRef frontmostApplication();
std::optional<platform::Value> copyOnScreenWindowList();
std::uint64_t pressedMouseButtons();

// The drag selection's watch, started once; the count of its takeovers since then, and that
// count as it stood at the press in progress when a button event told of its start.
void watchDrags();
std::int64_t changeCount();
std::optional<std::int64_t> changeCountAtPress();

}  // namespace platform::x11
