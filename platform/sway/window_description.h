// A window of the tree as the platform's window description.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/linux_shared/window_facts.h"
#include "reply_decoding.h"

namespace platform::sway {

// 0 for every view but an Xwayland window whose EWMH type (as the compositor names it) is
// another than normal or dialog: that one sits where the Linux layer table puts its type. A name
// not known, "unknown" included, reads as normal there too.
std::int64_t windowLayer(bool xwayland, std::string_view windowType);

// Owner, layer and size (no alpha: the tree has no opacity); a window that is not visible is off
// screen.
linux_desktop::WindowFacts windowFacts(const TreeWindow& window);

}  // namespace platform::sway
