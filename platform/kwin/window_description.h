// A window our KWin script describes, as the platform's window description.
#pragma once

#include <cstdint>

#include "platform/linux_shared/window_facts.h"
#include "reply_decoding.h"

namespace platform::kwin {

// The layer from KWin's type flags and keep-above/below, mirroring the X11 table: 0 only for an
// ordinary window (normal or dialog) kept neither above nor below.
std::int64_t windowLayer(const KwinWindow& window);

// Owner, layer, alpha and size; a window minimized, on another desktop or on another activity is
// off screen.
linux_desktop::WindowFacts windowFacts(std::int32_t ownerPid, const KwinWindow& window);

}  // namespace platform::kwin
