// A window of the session as the facts every Linux backend describes.
#pragma once

#include <cstdint>

#include "platform/linux_shared/window_facts.h"
#include "reply_decoding.h"

namespace platform::hyprland {

// 0 for tiled, floating and fullscreen windows; a pinned one is kept above the rest, where the
// Linux layer table puts _NET_WM_STATE_ABOVE. Hyprland names no window types.
std::int64_t windowLayer(const Client& client);

// Owner, layer, size (as Hyprland gives it, no border or decoration in it) and, only where
// Hyprland says it, alpha: a window mapped and accepting input that Hyprland does not call
// visible is fully transparent (alpha 0); no alpha otherwise, since Hyprland names no opacity. A
// window not on screen is off screen, as on X11.
linux_desktop::WindowFacts windowFacts(const SessionWindow& window);

}  // namespace platform::hyprland
