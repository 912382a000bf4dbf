// Reading the layout tree: which process has the focus, which views it has and how they read,
// and every malformed or hostile reply refused or read without harm.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/sway/reply_decoding.h"

namespace {

namespace sway = platform::sway;

using sway::decodeTree;
using sway::Tree;

// A view node; extra is spliced into its object as is.
std::string view(const std::string& type, int pid, bool focused, bool visible,
                 const std::string& extra = "") {
  return "{\"id\":7,\"type\":\"" + type + "\",\"pid\":" + std::to_string(pid) +
         ",\"focused\":" + (focused ? "true" : "false") + ",\"visible\":" +
         (visible ? "true" : "false") +
         ",\"rect\":{\"x\":0,\"y\":20,\"width\":640,\"height\":460},"
         "\"deco_rect\":{\"x\":0,\"y\":0,\"width\":640,\"height\":20},\"name\":\"t\",\"nodes\":[],"
         "\"floating_nodes\":[],\"marks\":[],\"focus\":[]" +
         extra + "}";
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

std::string workspace(bool focused, const std::vector<std::string>& tiled,
                      const std::vector<std::string>& floating = {}) {
  return std::string("{\"type\":\"workspace\",\"name\":\"1\",\"focused\":") +
         (focused ? "true" : "false") + ",\"nodes\":[" + join(tiled) + "],\"floating_nodes\":[" +
         join(floating) + "]}";
}

std::string root(const std::vector<std::string>& workspaces) {
  return "{\"id\":1,\"type\":\"root\",\"focused\":false,\"nodes\":[{\"type\":\"output\","
         "\"focused\":false,\"nodes\":[" +
         join(workspaces) + "],\"floating_nodes\":[]}],\"floating_nodes\":[]}";
}

struct FocusCase {
  const char* name;
  std::string json;
  std::optional<std::int32_t> focusedPid;
  std::size_t windows;
};

TEST(SwayTree, FindsTheFocusedViewAndTheViews) {
  const std::string split =
      "{\"type\":\"con\",\"focused\":false,\"layout\":\"splitv\",\"nodes\":[" +
      view("con", 301, true, true) + "," + view("con", 302, false, true) + "]}";
  const FocusCase cases[] = {
      {"a focused view", root({workspace(false, {view("con", 42, true, true)})}), 42, 1},
      {"an empty workspace focused", root({workspace(true, {}), workspace(false, {view("con", 9, false, false)})}),
       std::nullopt, 1},
      {"nested split containers", root({workspace(false, {split})}), 301, 2},
      {"a floating view focused",
       root({workspace(false, {view("con", 5, false, true)}, {view("floating_con", 6, true, true)})}), 6,
       2},
      {"a focused container has no pid",
       root({"{\"type\":\"workspace\",\"focused\":false,\"nodes\":[{\"type\":\"con\","
             "\"focused\":true,\"nodes\":[" +
             view("con", 8, false, true) + "]}]}"}),
       std::nullopt, 1},
      {"two focused nodes say nothing",
       root({workspace(false, {view("con", 1, true, true), view("con", 2, true, true)})}),
       std::nullopt, 2},
      {"nothing focused", root({workspace(false, {view("con", 3, false, true)})}), std::nullopt, 1},
      {"a node of another type with a pid is no view",
       root({workspace(false, {view("dockarea", 4, false, true)})}), std::nullopt, 0},
  };
  for (const FocusCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Tree> tree = decodeTree(c.json);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->focusedPid, c.focusedPid);
    EXPECT_EQ(tree->windows.size(), c.windows);
  }
}

TEST(SwayTree, ReadsEachViewsFields) {
  std::optional<Tree> tree = decodeTree(root(
      {workspace(false,
                 {view("con", 10, true, true),
                  view("con", 11, false, false,
                       ",\"shell\":\"xwayland\",\"window_properties\":{\"class\":\"X\","
                       "\"window_type\":\"utility\"}"),
                  view("con", 12, false, true,
                       ",\"shell\":\"xdg_shell\",\"window_properties\":{\"window_type\":\"utility\"}")})}));
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->windows.size(), 3u);
  const sway::TreeWindow& first = tree->windows[0];
  EXPECT_EQ(first.pid, 10);
  EXPECT_TRUE(first.focused);
  EXPECT_TRUE(first.visible);
  EXPECT_FALSE(first.xwayland);
  EXPECT_EQ(first.width, 640);
  EXPECT_EQ(first.height, 480) << "the title bar belongs to the outer size";
  EXPECT_FALSE(tree->windows[1].visible);
  EXPECT_TRUE(tree->windows[1].xwayland);
  EXPECT_EQ(tree->windows[1].windowType, "utility");
  EXPECT_FALSE(tree->windows[2].xwayland);
  EXPECT_EQ(tree->windows[2].windowType, "") << "only Xwayland windows have an EWMH type";
}

struct X11Case {
  const char* name;
  std::string extra;  // spliced into a view claiming pid 42, or none when pid is false
  bool pid;
  bool read;  // the view is read at all
  bool xwayland;
  std::uint32_t x11Window;
};

// An Xwayland view's X11 id is read, and the view is kept even without a pid: its owner is asked
// of the X server. A native view never has one.
TEST(SwayTree, ReadsXwaylandViewsIds) {
  const X11Case cases[] = {
      {"an Xwayland view", ",\"shell\":\"xwayland\",\"window\":4194316", true, true, true, 4194316},
      {"one without a pid", ",\"shell\":\"xwayland\",\"window\":5", false, true, true, 5},
      {"its id a string", ",\"shell\":\"xwayland\",\"window\":\"5\"", true, true, true, 0},
      {"its id past 32 bits", ",\"shell\":\"xwayland\",\"window\":4294967296", true, true, true, 0},
      {"its id negative", ",\"shell\":\"xwayland\",\"window\":-3", true, true, true, 0},
      {"its id missing, no pid either", ",\"shell\":\"xwayland\"", false, true, true, 0},
      {"a native view with an id", ",\"shell\":\"xdg_shell\",\"window\":5", true, true, false, 0},
      {"a native view without a pid", ",\"shell\":\"xdg_shell\",\"window\":5", false, false, false,
       0},
  };
  for (const X11Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string v = view("con", 42, true, true, c.extra);
    if (!c.pid) v.replace(v.find("\"pid\":42,"), 9, "");
    std::optional<Tree> tree = decodeTree(root({workspace(false, {v})}));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->windows.size(), c.read ? 1u : 0u);
    EXPECT_EQ(tree->focusedXwayland, c.xwayland);
    EXPECT_EQ(tree->focusedX11Window, c.x11Window);
    EXPECT_EQ(tree->focusedPid, c.pid ? std::optional<std::int32_t>(42) : std::nullopt);
    if (!c.read) continue;
    EXPECT_EQ(tree->windows[0].xwayland, c.xwayland);
    EXPECT_EQ(tree->windows[0].x11Window, c.x11Window);
    EXPECT_EQ(tree->windows[0].pid, c.pid ? 42 : 0);
  }
}

struct FieldCase {
  const char* name;
  std::string json;
  bool window;  // a view is read at all
  std::optional<std::int32_t> pid;
  bool visible;
  std::optional<std::int64_t> width, height;
};

// Fields of the wrong kind or out of range read as absent; the rest of the view is still read.
TEST(SwayTree, HostileFieldsReadAsAbsent) {
  auto one = [](const std::string& body) {
    return root({workspace(false, {"{\"type\":\"con\"," + body + "}"})});
  };
  const std::string size = ",\"rect\":{\"width\":100,\"height\":90}";
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const FieldCase cases[] = {
      {"pid as a string", one("\"pid\":\"42\",\"visible\":true" + size), false, {}, false, {}, {}},
      {"pid past 32 bits", one("\"pid\":4294967338,\"visible\":true" + size), false, {}, false, {}, {}},
      {"pid negative", one("\"pid\":-5,\"visible\":true" + size), false, {}, false, {}, {}},
      {"pid a float", one("\"pid\":42.0,\"visible\":true" + size), false, {}, false, {}, {}},
      {"pid past 64 bits", one("\"pid\":123456789012345678901234567890,\"visible\":true" + size), false, {}, false, {}, {}},
      {"no pid", one("\"visible\":true" + size), false, {}, false, {}, {}},
      {"visible as a number", one("\"pid\":4,\"visible\":1" + size), true, 4, false, 100, 90},
      {"visible missing", one("\"pid\":4" + size), true, 4, false, 100, 90},
      {"type not a string", "{\"type\":[\"con\"],\"pid\":4}", false, {}, false, {}, {}},
      {"rect not an object", one("\"pid\":4,\"visible\":true,\"rect\":[100,90]"), true, 4, true, {}, {}},
      {"rect without height", one("\"pid\":4,\"visible\":true,\"rect\":{\"width\":100}"), true, 4, true, {}, {}},
      {"huge sizes held",
       one("\"pid\":4,\"visible\":true,\"rect\":{\"width\":18446744073709551615,"
           "\"height\":9223372036854775807},\"deco_rect\":{\"height\":9223372036854775807}"),
       true, 4, true, kMax, kMax},
      {"a negative title bar adds nothing",
       one("\"pid\":4,\"visible\":true" + size + ",\"deco_rect\":{\"height\":-30}"), true, 4, true, 100, 90},
      {"size as floats", one("\"pid\":4,\"visible\":true,\"rect\":{\"width\":100.5,\"height\":90}"), true,
       4, true, {}, {}},
      {"a rect nested deeper is not the view's",
       one("\"pid\":4,\"visible\":true,\"extra\":{\"rect\":{\"width\":100,\"height\":90}}"), true, 4,
       true, {}, {}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Tree> tree = decodeTree(c.json);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->windows.size(), c.window ? 1u : 0u);
    if (!c.window) continue;
    const sway::TreeWindow& w = tree->windows[0];
    EXPECT_EQ(w.pid, c.pid);
    EXPECT_EQ(w.visible, c.visible);
    EXPECT_EQ(w.width, c.width);
    EXPECT_EQ(w.height, c.height);
  }
}

TEST(SwayTree, RefusesWhatIsNoTree) {
  const std::string good = root({workspace(false, {view("con", 42, true, true)})});
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not JSON", "i3-ipc garbage"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"trailing garbage", good + "}"},
      {"two documents", good + good},
      {"an array", "[" + good + "]"},
      {"a string", "\"root\""},
      {"deep nesting", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}"},
      {"deep nesting of nodes",
       [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "{\"type\":\"con\",\"nodes\":[";
         for (int i = 0; i < 5000; ++i) s += "]}";
         return s;
       }()},
      {"a number past any float", root({workspace(false, {view("con", 42, true, true, ",\"x\":1e400")})})},
      {"a NUL inside", good.substr(0, 10) + std::string(1, '\0') + good.substr(10)},
  };
  for (const auto& [name, json] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(decodeTree(json));
  }
}

// Titles may hold any bytes: they must not cost the answer.
TEST(SwayTree, ReadsPastBytesThatAreNotUtf8) {
  const std::string titles[] = {"\xff\xfe", "\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                "caf\xc3\xa9", "\xe2\x82"};
  for (const std::string& title : titles) {
    SCOPED_TRACE(testing::PrintToString(title));
    std::optional<Tree> tree = decodeTree(
        root({workspace(false, {view("con", 42, true, true, ",\"title\":\"" + title + "\"")})}));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->focusedPid, 42);
  }
}

TEST(SwayTree, ReadsATreeOfManyViews) {
  std::vector<std::string> views;
  for (int i = 1; i <= 300; ++i) views.push_back(view("con", 1000 + i, i == 300, i % 2 == 0));
  std::optional<Tree> tree = decodeTree(root({workspace(false, views)}));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->focusedPid, 1300);
  ASSERT_EQ(tree->windows.size(), 300u);
  EXPECT_EQ(tree->windows[150].pid, 1151);
  EXPECT_FALSE(tree->windows[150].visible);
}

}  // namespace
