// A window the extension describes, as the platform's window description.
#pragma once

#include <cstdint>

#include "platform/linux_shared/window_facts.h"
#include "shell_interface.h"

namespace platform::gnome {

// The layer from mutter's window type and stack layer, read as their EWMH counterparts through
// the Linux layer table: 0 only for an ordinary window (NORMAL, DIALOG or MODAL_DIALOG) in the
// normal stack layer; kUnlistedLayer for a type or stack layer the table has no row for.
std::int64_t windowLayer(std::uint32_t type, std::int32_t stackLayer);

// Owner, layer, alpha and size; a minimized window or one on another workspace is off screen.
linux_desktop::WindowFacts windowFacts(std::int32_t ownerPid, const ShellWindow& window);

}  // namespace platform::gnome
