// One question to the X server for every Xwayland view whose owner matters to the probe.
#include "xwayland_owners.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace platform::sway {

Tree withServerOwners(Tree tree, const x11::OwnerLookup& ownersOf) {
  const bool askAll = tree.focusedXwayland;
  x11::OwnersByPosition owners;
  for (const TreeWindow& w : tree.windows) {
    bool asked = w.xwayland && w.x11Window &&
                 (askAll || (tree.focusedPid && w.pid == *tree.focusedPid));
    x11::addPosition(owners, asked ? std::optional(w.x11Window) : std::nullopt);
  }
  x11::resolveOwners(owners, ownersOf);

  std::int32_t focusedOwner = 0;
  for (std::size_t i = 0; i < tree.windows.size(); ++i) {
    TreeWindow& w = tree.windows[i];
    if (!w.xwayland) continue;
    w.pid = x11::ownerAt(owners, i);
    if (w.focused && w.x11Window && w.x11Window == tree.focusedX11Window) focusedOwner = w.pid;
  }
  if (askAll) tree.focusedPid = focusedOwner > 0 ? std::optional(focusedOwner) : std::nullopt;
  return tree;
}

}  // namespace platform::sway
