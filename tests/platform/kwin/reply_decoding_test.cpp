// Reading the KWin script's JSON answer: the shape it writes reads back, and anything else
// (another token, a wrong type, a missing key, a value out of range, text that is no JSON) is no
// answer at all.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/kwin/reply_decoding.h"
#include "tests/support/scripted_owners.h"

namespace {

namespace kwin = platform::kwin;

using nlohmann::json;

const std::string kToken = "00112233445566778899aabbccddeeff";
constexpr std::chrono::milliseconds kOwnersBudget{250};

json window() {
  return {{"normalWindow", true}, {"dialog", false},       {"dock", false},
          {"splash", false},      {"utility", false},      {"toolbar", false},
          {"menu", false},        {"notification", false}, {"popupWindow", false},
          {"keepAbove", false},   {"keepBelow", true},     {"minimized", false},
          {"onDesktop", true},    {"onActivity", false},   {"opacity", 0.75},
          {"width", 800},         {"height", 600.5},       {"active", false},
          {"x11", false},         {"x11Window", 0},        {"x11Place", nullptr}};
}

json answer() {
  return {{"token", kToken}, {"pid", 1234}, {"windows", {window(), window()}}, {"x11Stacked", 0}};
}

// KWin 6's X11 windows: no id, a place among KWin's stacked ones.
void placed(json& a, std::size_t window, std::int64_t place, std::int64_t stacked = 3) {
  a["x11Stacked"] = stacked;
  a["windows"][window]["x11"] = true;
  a["windows"][window]["x11Place"] = place;
}

TEST(KwinDecoding, TheScriptsShapeReadsBack) {
  auto decoded = kwin::decodeAnswer(answer().dump(), kToken, platform::x11::Deadline::in(kOwnersBudget));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pid, 1234);
  ASSERT_EQ(decoded->windows.size(), 2u);
  const kwin::KwinWindow& w = decoded->windows[0];
  EXPECT_TRUE(w.normalWindow);
  EXPECT_FALSE(w.dialog);
  EXPECT_TRUE(w.keepBelow);
  EXPECT_TRUE(w.onDesktop);
  EXPECT_FALSE(w.onActivity);
  EXPECT_EQ(w.opacity, 0.75);
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600.5);
}

struct Change {
  const char* name;
  void (*apply)(json&);
  bool accepted;
};

TEST(KwinDecoding, OnlyTheExactShapeWithOurTokenIsAnAnswer) {
  const Change cases[] = {
      {"no_window", [](json& a) { a["windows"] = json::array(); }, true},
      {"no_process", [](json& a) { a["pid"] = 0, a["windows"] = json::array(); }, true},
      {"opacity_null", [](json& a) { a["windows"][0]["opacity"] = nullptr; }, true},
      {"extra_keys", [](json& a) { a["caption"] = "x", a["windows"][0]["x"] = 1; }, true},
      {"opacity_zero_and_one",
       [](json& a) { a["windows"][0]["opacity"] = 0, a["windows"][1]["opacity"] = 1; }, true},
      {"other_token", [](json& a) { a["token"] = "ffeeddccbbaa99887766554433221100"; }, false},
      {"token_prefix", [](json& a) { a["token"] = kToken.substr(0, 8); }, false},
      {"token_not_string", [](json& a) { a["token"] = 1; }, false},
      {"token_missing", [](json& a) { a.erase("token"); }, false},
      {"pid_missing", [](json& a) { a.erase("pid"); }, false},
      {"pid_string", [](json& a) { a["pid"] = "1234"; }, false},
      {"pid_fraction", [](json& a) { a["pid"] = 12.5; }, false},
      {"pid_negative", [](json& a) { a["pid"] = -1; }, false},
      {"pid_past_int32", [](json& a) { a["pid"] = 2147483648LL; }, false},
      {"pid_huge_unsigned", [](json& a) { a["pid"] = 18446744073709551615ULL; }, false},
      {"windows_missing", [](json& a) { a.erase("windows"); }, false},
      {"windows_object", [](json& a) { a["windows"] = json::object(); }, false},
      {"window_not_object", [](json& a) { a["windows"][1] = 5; }, false},
      {"flag_number", [](json& a) { a["windows"][0]["minimized"] = 0; }, false},
      {"flag_string", [](json& a) { a["windows"][1]["dock"] = "false"; }, false},
      {"flag_missing", [](json& a) { a["windows"][0].erase("onDesktop"); }, false},
      {"opacity_missing", [](json& a) { a["windows"][0].erase("opacity"); }, false},
      {"opacity_string", [](json& a) { a["windows"][0]["opacity"] = "1"; }, false},
      {"opacity_above_one", [](json& a) { a["windows"][0]["opacity"] = 1.5; }, false},
      {"opacity_negative", [](json& a) { a["windows"][0]["opacity"] = -0.1; }, false},
      {"width_negative", [](json& a) { a["windows"][0]["width"] = -1; }, false},
      {"width_huge", [](json& a) { a["windows"][0]["width"] = 1e300; }, false},
      {"height_past_int32", [](json& a) { a["windows"][1]["height"] = 2147483648.0; }, false},
      {"width_string", [](json& a) { a["windows"][0]["width"] = "800"; }, false},
      {"height_missing", [](json& a) { a["windows"][0].erase("height"); }, false},
      {"root_array", [](json& a) { a = json::array({a}); }, false},
      {"an_x11_window",
       [](json& a) { a["windows"][0]["x11"] = true, a["windows"][0]["x11Window"] = 4194316; },
       true},
      {"x11_id_largest",
       [](json& a) { a["windows"][0]["x11"] = true, a["windows"][0]["x11Window"] = 4294967295LL; },
       true},
      {"one_active", [](json& a) { a["windows"][1]["active"] = true; }, true},
      {"two_active",
       [](json& a) { a["windows"][0]["active"] = true, a["windows"][1]["active"] = true; }, false},
      {"active_missing", [](json& a) { a["windows"][0].erase("active"); }, false},
      {"x11_missing", [](json& a) { a["windows"][0].erase("x11"); }, false},
      {"x11_id_missing", [](json& a) { a["windows"][0].erase("x11Window"); }, false},
      {"x11_id_string",
       [](json& a) { a["windows"][0]["x11"] = true, a["windows"][0]["x11Window"] = "5"; }, false},
      {"x11_id_negative",
       [](json& a) { a["windows"][0]["x11"] = true, a["windows"][0]["x11Window"] = -5; }, false},
      {"x11_id_past_32_bits",
       [](json& a) { a["windows"][0]["x11"] = true, a["windows"][0]["x11Window"] = 4294967296LL; },
       false},
      {"x11_id_on_a_native_window", [](json& a) { a["windows"][0]["x11Window"] = 5; }, false},
      {"x11_places", [](json& a) { placed(a, 0, 2), placed(a, 1, 0); }, true},
      {"x11_place_and_id",
       [](json& a) { placed(a, 0, 0, 1), a["windows"][0]["x11Window"] = 4194316; }, true},
      {"x11_stacked_largest", [](json& a) { placed(a, 0, 65535, 65536); }, true},
      {"x11_place_at_the_count", [](json& a) { placed(a, 0, 3); }, false},
      {"x11_place_with_nothing_stacked", [](json& a) { placed(a, 0, 0, 0); }, false},
      {"x11_place_twice", [](json& a) { placed(a, 0, 1), placed(a, 1, 1); }, false},
      {"x11_place_on_a_native_window",
       [](json& a) { placed(a, 0, 1), a["windows"][0]["x11"] = false; }, false},
      {"x11_place_negative", [](json& a) { placed(a, 0, -1); }, false},
      {"x11_place_string", [](json& a) { placed(a, 0, 0), a["windows"][0]["x11Place"] = "0"; },
       false},
      {"x11_place_fraction", [](json& a) { placed(a, 0, 0), a["windows"][0]["x11Place"] = 0.5; },
       false},
      {"x11_place_missing", [](json& a) { a["windows"][0].erase("x11Place"); }, false},
      {"x11_stacked_missing", [](json& a) { a.erase("x11Stacked"); }, false},
      {"x11_stacked_negative", [](json& a) { a["x11Stacked"] = -1; }, false},
      {"x11_stacked_past_the_list", [](json& a) { a["x11Stacked"] = 65537; }, false},
      {"x11_stacked_string", [](json& a) { a["x11Stacked"] = "3"; }, false},
  };
  for (const Change& c : cases) {
    SCOPED_TRACE(c.name);
    json a = answer();
    c.apply(a);
    EXPECT_EQ(kwin::decodeAnswer(a.dump(), kToken, platform::x11::Deadline::in(kOwnersBudget)).has_value(), c.accepted);
  }
}

TEST(KwinDecoding, TextThatIsNoJsonIsNoAnswer) {
  const std::string good = answer().dump();
  const std::string texts[] = {
      "",
      "{",
      "null",
      good.substr(0, good.size() - 1),
      good + "x",
      std::string(100000, '[') + std::string(100000, ']'),
      "{\"token\":\"" + kToken + "\",\"pid\":NaN,\"windows\":[]}",
      std::string("{\"token\":\"\xff\xfe\",\"pid\":1,\"windows\":[]}"),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_FALSE(kwin::decodeAnswer(text, kToken, platform::x11::Deadline::in(kOwnersBudget)));
  }
}

// A window of the answer: native with KWin's pid, or X11 with an id (0 where KWin gives none).
kwin::KwinWindow native(bool active = false) {
  kwin::KwinWindow w;
  w.active = active;
  return w;
}

kwin::KwinWindow x11(std::uint32_t id, bool active = false) {
  kwin::KwinWindow w = native(active);
  w.x11 = true;
  w.x11Window = id;
  return w;
}

struct OwnerCase {
  const char* name;
  std::int32_t kwinPid;  // what KWin says of the active window
  std::vector<kwin::KwinWindow> windows;
  std::map<std::uint32_t, std::int32_t> server;  // what X-Resource says, by window
  std::int32_t pid;
  std::vector<std::size_t> kept;  // indexes into windows
  std::vector<std::uint32_t> asked;
};

constexpr std::uint32_t kActive = platform::x11::kRootsActiveWindow;

// KWin's pid for an X11 window is _NET_WM_PID, which any client sets: the X server names the owner.
TEST(KwinOwners, TheServerNamesX11Owners) {
  const OwnerCase cases[] = {
      {"a forged pid in front names its own client (KWin 5)", 500,
       {native(), x11(0x400001, true)}, {{0x400001, 900}}, 900, {1}, {0x400001}},
      {"the same without ids: the root's active window (KWin 6)", 500,
       {native(), x11(0, true), x11(0)}, {{kActive, 900}}, 900, {1}, {kActive}},
      {"the server silent: no one in front", 500, {native(), x11(0x400001, true)}, {}, 0, {},
       {0x400001}},
      {"an honest client's windows, KWin's pid for them or not", 700,
       {x11(0x400001, true), x11(0x400002), x11(0x600001)},
       {{0x400001, 700}, {0x400002, 700}, {0x600001, 800}}, 700, {0, 1},
       {0x400001, 0x400002, 0x600001}},
      {"a native window in front keeps KWin's pid; an X11 one claiming it is checked", 500,
       {native(true), native(), x11(0x400001)}, {{0x400001, 900}}, 500, {0, 1}, {0x400001}},
      {"a native window in front and an X11 one of its own", 500,
       {native(true), x11(0x400001)}, {{0x400001, 500}}, 500, {0, 1}, {0x400001}},
      {"native windows only: nothing asked", 500, {native(true), native()}, {}, 500, {0, 1}, {}},
      {"no active window: nothing asked", 0, {}, {}, 0, {}, {}},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> asked;
    kwin::KwinAnswer answer{c.kwinPid, c.windows};
    // Each window's width tells it apart afterwards.
    for (std::size_t i = 0; i < answer.windows.size(); ++i)
      answer.windows[i].width = static_cast<double>(i);
    kwin::KwinAnswer owned =
        kwin::withServerOwners(answer, testsupport::scriptedOwners(c.server, asked));
    EXPECT_EQ(owned.pid, c.pid);
    std::vector<std::size_t> kept;
    for (const kwin::KwinWindow& w : owned.windows) kept.push_back(static_cast<std::size_t>(w.width));
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(asked, c.asked);
  }
}

kwin::KwinWindow placedX11(std::uint32_t place, bool active = false) {
  kwin::KwinWindow w = x11(0, active);
  w.x11Place = place;
  return w;
}

struct StackCase {
  const char* name;
  std::vector<kwin::KwinWindow> windows;
  std::uint32_t stacked;  // how many KWin had
  std::optional<platform::x11::ManagedStack> stack;
  std::vector<std::uint32_t> ids;  // each window's afterwards
  bool asked;
};

// KWin 6 gives each X11 window's place in its stacking order; Xwayland's stacking list, which KWin
// writes, names it there, only while that list is the one the script saw.
TEST(KwinStackedIds, PlacesAreNamedByXwaylandsList) {
  using Stack = platform::x11::ManagedStack;
  const std::vector<std::uint32_t> abc = {0xa00001, 0xb00001, 0xc00001};
  const std::vector<kwin::KwinWindow> front = {placedX11(2, true), placedX11(0), placedX11(1)};
  const std::vector<std::uint32_t> none = {0, 0, 0};
  const StackCase cases[] = {
      {"the list as KWin had it",
       front,
       3,
       Stack{abc, 0xc00001},
       {0xc00001, 0xa00001, 0xb00001},
       true},
      {"a window without a place keeps none",
       {placedX11(1, true), x11(0)},
       2,
       Stack{{0xa00001, 0xb00001}, 0xb00001},
       {0xb00001, 0},
       true},
      {"a window mapped since", front, 3, Stack{{0xa00001, 0xb00001, 0xc00001, 0xd00001}, 0xc00001},
       none, true},
      {"a window closed since", front, 3, Stack{{0xa00001, 0xc00001}, 0xc00001}, none, true},
      {"another window active since", front, 3, Stack{abc, 0xb00001}, none, true},
      {"the root names none active", front, 3, Stack{abc, 0}, none, true},
      {"a list naming a window twice", front, 3, Stack{{0xa00001, 0xc00001, 0xc00001}, 0xc00001},
       none, true},
      {"a list naming no window", front, 3, Stack{{0, 0xb00001, 0xc00001}, 0xc00001}, none, true},
      {"Xwayland silent", front, 3, std::nullopt, none, true},
      {"an id from KWin (5): not asked",
       {x11(0xc00001, true), placedX11(0)},
       2,
       Stack{abc, 0xc00001},
       {0xc00001, 0},
       false},
      {"the active window without a place: not asked",
       {x11(0, true), placedX11(0)},
       1,
       Stack{{0xa00001}, 0xa00001},
       {0, 0},
       false},
      {"a native window in front: not asked",
       {native(true), placedX11(0)},
       1,
       Stack{{0xa00001}, 0xa00001},
       {0, 0},
       false},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    kwin::KwinAnswer answer{500, c.windows, c.stacked};
    int asked = 0;
    kwin::KwinAnswer named = kwin::withStackedIds(answer, [&] {
      ++asked;
      return c.stack;
    });
    std::vector<std::uint32_t> ids;
    for (const kwin::KwinWindow& w : named.windows) ids.push_back(w.x11Window);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(asked, c.asked ? 1 : 0);
  }
}

// KWin 6 with an X11 process in front: its other windows, named by place, are its own by the
// server's word, another client's are left out, whatever pid KWin gives them.
TEST(KwinStackedIds, NamedWindowsAreOwnedByTheServersWord) {
  kwin::KwinAnswer answer{900, {placedX11(2, true), placedX11(0), placedX11(1)}, 3};
  for (std::size_t i = 0; i < answer.windows.size(); ++i)
    answer.windows[i].width = static_cast<double>(i);
  kwin::KwinAnswer named = kwin::withStackedIds(answer, [] {
    return platform::x11::ManagedStack{{0xa00001, 0xb00001, 0xc00001}, 0xc00001};
  });
  std::vector<std::uint32_t> asked;
  const std::map<std::uint32_t, std::int32_t> server = {
      {0xa00001, 700}, {0xb00001, 800}, {0xc00001, 700}};
  kwin::KwinAnswer owned =
      kwin::withServerOwners(named, testsupport::scriptedOwners(server, asked));
  EXPECT_EQ(owned.pid, 700);
  std::vector<std::size_t> kept;
  for (const kwin::KwinWindow& w : owned.windows) kept.push_back(static_cast<std::size_t>(w.width));
  EXPECT_EQ(kept, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{0xc00001, 0xa00001, 0xb00001}));
}

TEST(KwinDecoding, AnEmptyTokenAcceptsNothing) {
  json a = answer();
  a["token"] = "";
  EXPECT_FALSE(kwin::decodeAnswer(a.dump(), "", platform::x11::Deadline::in(kOwnersBudget)));
}

}  // namespace
