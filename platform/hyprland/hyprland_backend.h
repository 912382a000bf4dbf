// The Hyprland backend: the compositor's request socket, three requests per probe.
#pragma once

#include "platform/linux_shared/running_app.h"
#include "platform/platform.h"

namespace platform::hyprland {

// Trusts the request socket $HYPRLAND_INSTANCE_SIGNATURE names under $XDG_RUNTIME_DIR (every
// step of its path our own user's), connects to it and keeps that connection for the first
// request, when the compositor accepts us from our own user; false, with nothing kept, otherwise.
// Never waits.
bool keepConnection();

// The process of the active window, from j/activewindow, j/clients and j/monitors asked by
// by.desktop, an Xwayland window's owner then by by.owners; none when no window is active, the
// replies disagree, or they do not come in time. It carries that process's windows from the same
// replies, the active one first and the rest in the client list's order: owner, layer, alpha
// where known, and size.
platform::AppRef frontmostApplication(const linux_desktop::ProbeDeadlines& by);

}  // namespace platform::hyprland
