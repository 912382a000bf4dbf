// One question to the X server for every Xwayland view whose owner matters to the probe.
#include "xwayland_owners.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace platform::sway {

Tree withServerOwners(Tree tree, const x11::OwnerLookup& ownersOf) {
  const bool askAll = tree.focusedXwayland;
  std::vector<std::uint32_t> ids;
  std::vector<std::optional<std::size_t>> askedAs;
  for (const TreeWindow& w : tree.windows) {
    askedAs.emplace_back();
    if (!w.xwayland || !w.x11Window) continue;
    if (!askAll && (!tree.focusedPid || w.pid != *tree.focusedPid)) continue;
    askedAs.back() = ids.size();
    ids.push_back(w.x11Window);
  }

  std::vector<std::optional<std::int32_t>> owners;
  if (!ids.empty()) owners = ownersOf(ids);
  auto ownerAt = [&](std::optional<std::size_t> at) -> std::int32_t {
    if (!at || *at >= owners.size() || !owners[*at] || *owners[*at] <= 0) return 0;
    return *owners[*at];
  };
  std::int32_t focusedOwner = 0;
  for (std::size_t i = 0; i < tree.windows.size(); ++i) {
    TreeWindow& w = tree.windows[i];
    if (!w.xwayland) continue;
    w.pid = ownerAt(askedAs[i]);
    if (w.focused && w.x11Window && w.x11Window == tree.focusedX11Window) focusedOwner = w.pid;
  }
  if (askAll) tree.focusedPid = focusedOwner > 0 ? std::optional(focusedOwner) : std::nullopt;
  return tree;
}

}  // namespace platform::sway
