// The processes owning X11 windows that a Wayland compositor describes, as Xwayland knows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/posix/deadline.h"

namespace platform::x11 {

using platform::posix::Deadline;

// Stands for the window the window manager names active on the root (_NET_ACTIVE_WINDOW), for a
// compositor that says its active window is an X11 one but not which.
inline constexpr std::uint32_t kRootsActiveWindow = 0;

// One answer per window, in the order given: the pid X-Resource names for the window's client,
// absent when it does not say (no display, no X-Resource, no local pid, a window no longer there,
// the deadline passed). Never _NET_WM_PID: a compositor that trusts that property lets any X
// client pass for another process. Asked on the probe's one X connection, until the deadline (the
// caller's share of the probe's second: platform/linux/desktop_choice.cpp).
std::vector<std::optional<std::int32_t>> serverOwnersOf(std::span<const std::uint32_t> windows,
                                                        Deadline deadline);

// serverOwnersOf with its deadline bound, for code that is handed it (and tests that hand it a
// table).
using OwnerLookup =
    std::function<std::vector<std::optional<std::int32_t>>(std::span<const std::uint32_t>)>;

// A compositor's windows whose owners are asked in one question, read back by each window's
// position in the compositor's own list.
struct OwnersByPosition {
  std::vector<std::uint32_t> ids;
  std::vector<std::optional<std::size_t>> askedAs;  // per position: where its id was asked
  std::vector<std::optional<std::int32_t>> owners;  // per id asked
};

// The next position: asked about as id, or (nullopt) not asked.
void addPosition(OwnersByPosition& o, std::optional<std::uint32_t> id);
// Asks the lookup once, and only when some position needs it.
void resolveOwners(OwnersByPosition& o, const OwnerLookup& ownersOf);
// The owner at that position; 0, no one's, when it was not asked or the server does not say.
std::int32_t ownerAt(const OwnersByPosition& o, std::size_t position);

}  // namespace platform::x11
