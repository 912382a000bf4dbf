#include "xwayland_owners.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::hyprland {

Session withServerOwners(Session session, const x11::OwnerLookup& ownersOf) {
  for (SessionWindow& w : session.windows)
    if (w.client.xwayland) w.client.pid = 0;
  if (!session.focusedXwayland) return session;

  session.focusedPid.reset();
  const std::uint32_t active[] = {x11::kRootsActiveWindow};
  std::vector<std::optional<std::int32_t>> owners = ownersOf(active);
  if (owners.empty() || !owners[0] || *owners[0] <= 0) return session;
  session.focusedPid = *owners[0];
  for (SessionWindow& w : session.windows)
    if (w.focused) w.client.pid = *owners[0];
  return session;
}

}  // namespace platform::hyprland
