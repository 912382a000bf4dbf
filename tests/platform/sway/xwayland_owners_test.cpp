// Owners of Xwayland views come from the X server, never from the pid the tree gives them: a
// client that forges _NET_WM_PID must not pass for the process it names.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "platform/sway/xwayland_owners.h"
#include "tests/support/scripted_owners.h"

namespace {

namespace sway = platform::sway;

using sway::Tree;
using sway::TreeWindow;

TreeWindow native(std::int32_t pid, bool focused = false) {
  TreeWindow w;
  w.pid = pid;
  w.focused = focused;
  w.visible = true;
  return w;
}

TreeWindow xwayland(std::int32_t claimed, std::uint32_t id, bool focused = false) {
  TreeWindow w = native(claimed, focused);
  w.xwayland = true;
  w.x11Window = id;
  return w;
}

// The tree as the decoder leaves it: the focused view's pid as the tree gives it.
Tree treeOf(std::vector<TreeWindow> windows) {
  Tree tree;
  tree.windows = std::move(windows);
  for (const TreeWindow& w : tree.windows)
    if (w.focused) {
      if (w.pid) tree.focusedPid = w.pid;
      tree.focusedXwayland = w.xwayland;
      tree.focusedX11Window = w.x11Window;
    }
  return tree;
}

struct OwnerCase {
  const char* name;
  Tree tree;
  std::map<std::uint32_t, std::int32_t> server;  // what X-Resource says, by window
  std::optional<std::int32_t> focusedPid;
  std::vector<std::int32_t> pids;  // every view's pid afterwards
  std::vector<std::uint32_t> asked;
};

TEST(SwayXwaylandOwners, TheServerNamesTheOwner) {
  const OwnerCase cases[] = {
      {"a forged pid in front names its own client",
       treeOf({native(500), xwayland(500, 0x400001, true)}), {{0x400001, 900}}, 900, {500, 900},
       {0x400001}},
      {"the server silent: no one in front",
       treeOf({native(500), xwayland(500, 0x400001, true)}), {}, std::nullopt, {500, 0},
       {0x400001}},
      {"an honest client's windows, one without a pid",
       treeOf({xwayland(700, 0x400001, true), xwayland(0, 0x400002)}),
       {{0x400001, 700}, {0x400002, 700}}, 700, {700, 700}, {0x400001, 0x400002}},
      {"an Xwayland view in front without an id",
       treeOf({xwayland(700, 0, true), xwayland(700, 0x400002)}), {{0x400002, 700}},
       std::nullopt, {0, 700}, {0x400002}},
      {"a native view in front: a view claiming its pid is checked",
       treeOf({native(500, true), xwayland(500, 0x400001)}), {{0x400001, 900}}, 500, {500, 900},
       {0x400001}},
      {"a native view in front: other Xwayland views are no one's, unasked",
       treeOf({native(500, true), xwayland(600, 0x400001)}), {{0x400001, 600}}, 500, {500, 0}, {}},
      {"no Xwayland view: nothing asked", treeOf({native(500, true), native(600)}), {}, 500,
       {500, 600}, {}},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> asked;
    Tree tree = sway::withServerOwners(c.tree, testsupport::scriptedOwners(c.server, asked));
    EXPECT_EQ(tree.focusedPid, c.focusedPid);
    std::vector<std::int32_t> pids;
    for (const TreeWindow& w : tree.windows) pids.push_back(w.pid);
    EXPECT_EQ(pids, c.pids);
    EXPECT_EQ(asked, c.asked);
  }
}

}  // namespace
