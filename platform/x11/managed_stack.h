// The X11 windows a Wayland compositor manages as Xwayland's window manager, as it lists them on
// the root: what names a window the compositor shows its scripts without an X11 id.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/posix/deadline.h"

namespace platform::x11 {

struct ManagedStack {
  std::vector<std::uint32_t> windows;  // _NET_CLIENT_LIST_STACKING, bottom to top
  std::uint32_t active = 0;            // _NET_ACTIVE_WINDOW; 0 when it names none (or the root)
};

// Both read in one round on the probe's X connection, until the deadline. Absent when the server
// cannot be reached or does not answer in time, or the list is longer than the probe reads; a
// root without the list gives an empty one.
std::optional<ManagedStack> managedStack(platform::posix::Deadline deadline);

// managedStack with its deadline bound, for code that is handed it (and tests that hand it a
// table).
using StackLookup = std::function<std::optional<ManagedStack>()>;

}  // namespace platform::x11
