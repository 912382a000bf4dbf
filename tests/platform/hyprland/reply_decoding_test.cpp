// Reading Hyprland's replies: the fields the probe needs, every kind of field as Hyprland writes
// it, and every malformed or hostile reply refused whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_json.h"
#include "platform/hyprland/reply_decoding.h"

namespace {

namespace hyprland = platform::hyprland;
using hyprlandtest::clientFields;
using hyprlandtest::object;
using hyprlandtest::with;
using hyprlandtest::without;

TEST(HyprlandReplies, ReadsAClientsFields) {
  std::optional<hyprland::Client> c = hyprland::decodeActiveWindow(
      object(with(with(with(clientFields("0x55d0a1b2c3d0", 4242, 3), "floating", "true"),
                      "pinned", "true"),
                 "size", "[300,-2]")));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->address, "0x55d0a1b2c3d0");
  EXPECT_EQ(c->pid, 4242);
  EXPECT_TRUE(c->mapped);
  EXPECT_FALSE(c->hidden);
  EXPECT_FALSE(c->xwayland);
  EXPECT_TRUE(c->floating);
  EXPECT_TRUE(c->pinned);
  EXPECT_FALSE(c->fullscreen);
  EXPECT_EQ(c->visible, true);
  EXPECT_EQ(c->acceptsInput, true);
  EXPECT_EQ(c->workspace, hyprland::WorkspaceKey{std::int64_t{3}});
  EXPECT_EQ(c->width, 300);
  EXPECT_EQ(c->height, 0) << "a negative size is held to zero";
}

TEST(HyprlandReplies, ReadsFieldsAsEachVersionWritesThem) {
  using hyprland::WorkspaceKey;
  using hyprlandtest::workspaceByAddress;
  struct Case {
    const char* name;
    hyprlandtest::Fields fields;
    bool fullscreen;
    std::optional<bool> visible;
    bool pinned;
    std::int32_t pid;
    WorkspaceKey workspace = std::int64_t{1};
  };
  const auto base = clientFields("0x1", 10);
  const Case cases[] = {
      {"fullscreen as a mode", with(base, "fullscreen", "2"), true, true, false, 10},
      {"fullscreen as a flag", with(base, "fullscreen", "true"), true, true, false, 10},
      {"no visible, acceptsInput or pinned (older versions)",
       without(without(without(base, "visible"), "acceptsInput"), "pinned"), false, std::nullopt,
       false, 10},
      {"no pid Hyprland knows", with(base, "pid", "-1"), false, true, false, 0},
      {"a pid past 32 bits", with(base, "pid", "4294967296"), false, true, false, 0},
      {"0.57: a numbered workspace by its address",
       with(base, "workspace", workspaceByAddress("1", "normal", "1")), false, true, false, 10,
       std::string("1")},
      {"0.57: a named workspace, which has no id",
       with(base, "workspace", workspaceByAddress("foo", "normal")), false, true, false, 10,
       std::string("foo")},
      {"0.57: the special workspace, which has no id",
       with(base, "workspace", workspaceByAddress("special:special", "special")), false, true,
       false, 10, std::string("special:special")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<hyprland::Client> client = hyprland::decodeActiveWindow(object(c.fields));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->fullscreen, c.fullscreen);
    EXPECT_EQ(client->visible, c.visible);
    EXPECT_EQ(client->pinned, c.pinned);
    EXPECT_EQ(client->pid, c.pid);
    EXPECT_EQ(client->workspace, c.workspace);
  }
}

TEST(HyprlandReplies, RefusesWhatIsNotAClient) {
  const auto base = clientFields("0x1", 10);
  const std::pair<const char*, std::string> cases[] = {
      {"no active window", "{}"},
      {"empty", ""},
      {"an array", "[" + object(base) + "]"},
      {"cut short", object(base).substr(0, 80)},
      {"two objects", object(base) + object(base)},
      {"text after the object", object(base) + " ok"},
      {"hyprctl's plain text", "Invalid"},
      {"no address", object(without(base, "address"))},
      {"an empty address", object(with(base, "address", "\"\""))},
      {"address of another kind", object(with(base, "address", "1"))},
      {"mapped as a string", object(with(base, "mapped", "\"true\""))},
      {"no hidden", object(without(base, "hidden"))},
      {"xwayland as a number", object(with(base, "xwayland", "0"))},
      {"a pid as a float", object(with(base, "pid", "42.0"))},
      {"a pid as a string", object(with(base, "pid", "\"42\""))},
      {"no workspace id", object(with(base, "workspace", "{\"name\":\"1\"}"))},
      {"a workspace that is a number", object(with(base, "workspace", "1"))},
      {"a workspace address of another kind",
       object(with(base, "workspace", "{\"address\":1,\"id\":1}"))},
      {"an id of another kind beside an address",
       object(with(base, "workspace", "{\"address\":\"1\",\"id\":\"1\"}"))},
      {"a size of three", object(with(base, "size", "[1,2,3]"))},
      {"a size of floats", object(with(base, "size", "[1.5,2]"))},
      {"a size past int64", object(with(base, "size", "[18446744073709551615,2]"))},
      {"pinned as null", object(with(base, "pinned", "null"))},
      {"fullscreen as a string", object(with(base, "fullscreen", "\"0\""))},
      {"visible as a number", object(with(base, "visible", "1"))},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(hyprland::decodeActiveWindow(text));
  }
}

TEST(HyprlandReplies, ReadsPastBytesThatAreNotUtf8AndRefusesDeepNesting) {
  auto titled = with(clientFields("0x1", 10), "title", "\"\xff\xfe bad \xc3\"");
  EXPECT_TRUE(hyprland::decodeActiveWindow(object(titled))) << "a title may hold any bytes";
  auto braced = with(clientFields("0x1", 10), "title", "\"" + std::string(100, '[') + "\"");
  EXPECT_TRUE(hyprland::decodeActiveWindow(object(braced))) << "brackets in a string are text";

  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(hyprland::decodeClients(deep));
  auto nested = with(clientFields("0x1", 10), "tags", std::string(40, '[') + std::string(40, ']'));
  EXPECT_FALSE(hyprland::decodeClients("[" + object(nested) + "]"));
}

TEST(HyprlandReplies, ClientListIsReadWholeOrNotAtAll) {
  const std::string a = object(clientFields("0xa", 10));
  const std::string b = object(clientFields("0xb", 20, 2));
  auto clients = hyprland::decodeClients("[" + a + "," + b + "]");
  ASSERT_TRUE(clients);
  ASSERT_EQ(clients->size(), 2u);
  EXPECT_EQ((*clients)[0].address, "0xa");
  EXPECT_EQ((*clients)[1].workspace, hyprland::WorkspaceKey{std::int64_t{2}});
  EXPECT_EQ(hyprland::decodeClients("[]").value_or(std::vector<hyprland::Client>{{}}).size(), 0u);

  for (const std::string& bad : {"[" + a + ",{}]", "[" + a + ",3]", std::string("{}"),
                                 "[" + a + "", std::string("null")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(hyprland::decodeClients(bad));
  }
}

TEST(HyprlandReplies, MonitorsNameTheShownWorkspaces) {
  using hyprlandtest::monitor;
  using hyprlandtest::monitorByAddress;
  using Ids = std::vector<hyprland::WorkspaceKey>;
  EXPECT_EQ(hyprland::decodeShownWorkspaces("[" + monitor(1) + "]"), Ids{1});
  EXPECT_EQ(hyprland::decodeShownWorkspaces("[" + monitor(2, -98) + "]"), (Ids{2, -98}));
  EXPECT_EQ(hyprland::decodeShownWorkspaces("[" + monitor(1) + "," + monitor(4) + "]"),
            (Ids{1, 4}));
  EXPECT_EQ(hyprland::decodeShownWorkspaces("[]"), Ids{});
  // 0.57: by address; no special workspace open is an empty one.
  EXPECT_EQ(hyprland::decodeShownWorkspaces("[" + monitorByAddress("1") + "]"),
            Ids{std::string("1")});
  EXPECT_EQ(hyprland::decodeShownWorkspaces("[" + monitorByAddress("foo", "special:magic") + "]"),
            (Ids{std::string("foo"), std::string("special:magic")}));
  for (const std::string& bad : std::vector<std::string>{
           "{}", "[{}]", "[{\"activeWorkspace\":{\"id\":1}}]",
        "[{\"activeWorkspace\":{\"id\":\"1\"},\"specialWorkspace\":{\"id\":0}}]",
        "[{\"activeWorkspace\":{\"address\":\"1\"},\"specialWorkspace\":{\"address\":null}}]",
        "[" + monitor(1) + ",7]"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(hyprland::decodeShownWorkspaces(bad));
  }
}

}  // namespace
