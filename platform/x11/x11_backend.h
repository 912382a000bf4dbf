// The X11 backend's answers to the platform operations, which the Linux layer dispatches to.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/linux_shared/running_app.h"
#include "platform/platform.h"

namespace platform::x11 {

// The probe's run: its waits, the connection's included, end by by.desktop. The app carries the
// run's survey, so its window list needs no round trip of its own, and the run's deadline.
platform::AppRef frontmostApplication(const linux_desktop::ProbeDeadlines& by);
// That process's top-level windows, topmost first, until the app's deadline.
std::optional<platform::Value> copyOnScreenWindowList(const platform::RunningApp& app);
std::uint64_t pressedMouseButtons();

// The drag selection's watch, started once; the count of its takeovers since then, and that
// count as it stood at the press in progress when a button event told of its start.
void watchDrags();
std::int64_t changeCount();
std::optional<std::int64_t> changeCountAtPress();

}  // namespace platform::x11
