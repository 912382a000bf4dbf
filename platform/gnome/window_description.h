// A window the extension describes, as the platform's window description.
#pragma once

#include <cstdint>

#include "platform/value.h"
#include "shell_interface.h"

namespace platform::gnome {

// The layer from mutter's window type and stack layer, read as their EWMH counterparts through
// the Linux layer table: 0 only for an ordinary window (NORMAL, DIALOG or MODAL_DIALOG) in the
// normal stack layer; kUnlistedLayer for a type or stack layer the table has no row for.
std::int64_t windowLayer(std::uint32_t type, std::int32_t stackLayer);

// Owner, layer, alpha and bounds; a minimized window or one on another workspace has no layer,
// alpha or bounds, as a window off screen on X11.
platform::Value describeWindow(std::int32_t ownerPid, const ShellWindow& window);

}  // namespace platform::gnome
