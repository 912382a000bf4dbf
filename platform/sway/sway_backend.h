// The sway backend: the compositor's IPC socket ($SWAYSOCK), one layout tree per probe.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace platform::sway {

// Opens the socket $SWAYSOCK names and keeps the connection for the queries, when it accepts us
// and is served by our own user; false, with nothing kept, otherwise.
bool keepSocketConnection();

// The process of the focused view, from one tree asked within queryMs (write, wait and read), its
// Xwayland views' owners then within ownersMs; none when the focus is on no view or the tree does
// not come in time.
platform::AppRef frontmostApplication(int queryMs, int ownersMs);

// That process's views, from the same tree, the focused one first and the rest in the tree's
// order: owner, layer and bounds.
std::optional<platform::Value> copyOnScreenWindowList();

}  // namespace platform::sway
