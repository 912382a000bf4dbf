// The three replies read as one session: which window is in front and which are on screen, a
// stale or contradicted focus believed not at all, and Xwayland owners from the X server only.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/hyprland/reply_decoding.h"
#include "platform/hyprland/xwayland_owners.h"
#include "tests/support/scripted_owners.h"

namespace {

namespace hyprland = platform::hyprland;
using hyprland::Client;
using Ids = std::vector<hyprland::WorkspaceKey>;

Client client(const std::string& address, std::int32_t pid,
              hyprland::WorkspaceKey workspace = std::int64_t{1}) {
  Client c;
  c.address = address;
  c.pid = pid;
  c.mapped = true;
  c.workspace = std::move(workspace);
  c.width = 640;
  c.height = 480;
  return c;
}

Client xwayland(Client c) {
  c.xwayland = true;
  return c;
}

struct Seen {
  std::optional<std::int32_t> focusedPid;
  bool focusedXwayland = false;
  std::vector<bool> onScreen;
  std::vector<bool> focused;
};

Seen seen(const hyprland::Session& s) {
  Seen out{s.focusedPid, s.focusedXwayland, {}, {}};
  for (const auto& w : s.windows) {
    out.onScreen.push_back(w.onScreen);
    out.focused.push_back(w.focused);
  }
  return out;
}

TEST(HyprlandSession, TheActiveWindowCountsOnlyWhereTheClientListShowsIt) {
  Client hiddenTab = client("0xc", 30);
  hiddenTab.hidden = true;
  Client unmapped = client("0xd", 40);
  unmapped.mapped = false;
  Client pinned = client("0xe", 50, 7);
  pinned.pinned = true;
  struct Case {
    const char* name;
    std::optional<Client> active;
    std::vector<Client> clients;
    Ids shown;
    std::optional<std::int32_t> focusedPid;
    std::vector<bool> onScreen;
  };
  const Case cases[] = {
      {"a native window in front", client("0xa", 10), {client("0xa", 10), client("0xb", 20, 2)},
       {1}, 10, {true, false}},
      {"no active window (an empty workspace)", std::nullopt, {client("0xb", 20, 2)}, {1},
       std::nullopt, {false}},
      {"the active window closed since: the list no longer holds it", client("0xa", 10),
       {client("0xb", 20)}, {1}, std::nullopt, {true}},
      {"the active window on a workspace no monitor shows", client("0xa", 10),
       {client("0xa", 10, 2)}, {1}, std::nullopt, {false}},
      {"on the special workspace while it is shown", client("0xa", 10),
       {client("0xa", 10, -98)}, {1, -98}, 10, {true}},
      {"on the special workspace once it is closed", client("0xa", 10),
       {client("0xa", 10, -98)}, {1}, std::nullopt, {false}},
      {"hidden behind a group's tab, unmapped", client("0xc", 30), {hiddenTab, unmapped}, {1},
       std::nullopt, {false, false}},
      {"pinned: on screen whatever workspace it names", client("0xe", 50), {pinned}, {1}, 50,
       {true}},
      {"the active window without a pid", client("0xa", 0), {client("0xa", 0)}, {1},
       std::nullopt, {true}},
      {"an address named twice proves nothing", client("0xa", 10),
       {client("0xa", 10), client("0xa", 20)}, {1}, std::nullopt, {true, true}},
      {"two monitors", client("0xb", 20), {client("0xa", 10), client("0xb", 20, 4)}, {1, 4}, 20,
       {true, true}},
      {"0.57, workspaces by address: on the special workspace while it is shown",
       client("0xa", 10), {client("0xa", 10, "special:special"), client("0xb", 20, "foo")},
       {std::string("1"), std::string("special:special")}, 10, {true, false}},
      {"an address never names the workspace of that number", client("0xa", 10),
       {client("0xa", 10, "1")}, {1}, std::nullopt, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<hyprland::Session> s = hyprland::readSession(c.active, c.clients, c.shown);
    ASSERT_TRUE(s);
    Seen got = seen(*s);
    EXPECT_EQ(got.focusedPid, c.focusedPid);
    EXPECT_EQ(got.onScreen, c.onScreen);
  }
}

TEST(HyprlandSession, NothingWithoutTheClientsOrTheMonitors) {
  EXPECT_FALSE(hyprland::readSession(client("0xa", 1), std::nullopt, Ids{1}));
  EXPECT_FALSE(hyprland::readSession(client("0xa", 1), std::vector<Client>{client("0xa", 1)},
                                     std::nullopt));
}

TEST(HyprlandSession, XwaylandOwnersComeFromTheServer) {
  struct Case {
    const char* name;
    std::optional<Client> active;
    std::vector<Client> clients;
    std::map<std::uint32_t, std::int32_t> server;  // by window; 0 stands for the active one
    std::optional<std::int32_t> focusedPid;
    std::vector<std::int32_t> pids;
    std::size_t asked;
  };
  const Case cases[] = {
      {"a forged _NET_WM_PID in front names its own client", xwayland(client("0xa", 500)),
       {xwayland(client("0xa", 500)), client("0xb", 500)}, {{0, 900}}, 900, {900, 500}, 1},
      {"the server silent: no one in front", xwayland(client("0xa", 500)),
       {xwayland(client("0xa", 500))}, {}, std::nullopt, {0}, 1},
      {"an honest X11 app: only its active window is vouched for", xwayland(client("0xa", 700)),
       {xwayland(client("0xa", 700)), xwayland(client("0xb", 700))}, {{0, 700}}, 700, {700, 0}, 1},
      {"a native window in front: X11 windows claiming its pid are no one's, unasked",
       client("0xa", 500), {client("0xa", 500), xwayland(client("0xb", 500))}, {{0, 500}}, 500,
       {500, 0}, 0},
      {"no active window: nothing asked", std::nullopt, {xwayland(client("0xb", 500))},
       {{0, 500}}, std::nullopt, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> asked;
    std::optional<hyprland::Session> s = hyprland::readSession(c.active, c.clients, Ids{1});
    ASSERT_TRUE(s);
    hyprland::Session owned =
        hyprland::withServerOwners(*s, testsupport::scriptedOwners(c.server, asked));
    EXPECT_EQ(owned.focusedPid, c.focusedPid);
    std::vector<std::int32_t> pids;
    for (const auto& w : owned.windows) pids.push_back(w.client.pid);
    EXPECT_EQ(pids, c.pids);
    EXPECT_EQ(asked.size(), c.asked);
    for (std::uint32_t id : asked) EXPECT_EQ(id, platform::x11::kRootsActiveWindow);
  }
}

}  // namespace
