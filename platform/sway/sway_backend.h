// The sway backend: the compositor's IPC socket ($SWAYSOCK), one layout tree per probe.
#pragma once

#include <optional>

#include "platform/linux_shared/running_app.h"
#include "platform/platform.h"

namespace platform::sway {

// Opens the socket $SWAYSOCK names and keeps the connection for the queries, when it accepts us
// and is served by our own user; false, with nothing kept, otherwise.
bool keepConnection();

// The process of the focused view, from one tree asked by by.desktop (write, wait and read), its
// Xwayland views' owners then by by.owners; none when the focus is on no view or the tree does
// not come in time. It carries that process's views from the same tree, the focused one first and
// the rest in the tree's order: owner, layer and bounds.
platform::AppRef frontmostApplication(const linux_desktop::ProbeDeadlines& by);

}  // namespace platform::sway
