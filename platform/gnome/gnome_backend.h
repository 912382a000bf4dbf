// The GNOME backend: our Shell extension asked over the session bus.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace gnome {

// True when the extension's name has an owner that answers Version() with ours, within a short
// deadline. The connection it opens is kept for the other calls.
bool channelAnswers();

platform::AppRef frontmostApplication();
// The windows of the process frontmostApplication() last named (the extension describes no
// others): owner, layer, alpha and bounds, eagerly.
std::optional<platform::Value> copyOnScreenWindowList();

// The sentry's side: the extension's pointer state, kept from its signals. watchDrags() also
// lets the run loop sleep through idle ticks (platform/posix/quiet_period.h).
void watchDrags();
std::uint64_t pressedMouseButtons();
std::int64_t changeCount();

}  // namespace gnome
