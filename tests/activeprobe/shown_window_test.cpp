// The shown-window rule: one window at a time, then the scan over a whole list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "activeprobe/shown_window.h"
#include "platform/fake/fake_platform.h"
#include "platform/platform.h"

using platform::Value;

namespace {

constexpr std::int32_t kPid = 4242;

Value::Dict bounds(Value width, Value height) {
  return {{platform::kBoundsWidth, std::move(width)}, {platform::kBoundsHeight, std::move(height)}};
}

// A window that passes: the process's own, layer 0, no opacity, 61 x 61.
Value::Dict qualifying() {
  return {{platform::kWindowOwnerPid, kPid},
          {platform::kWindowLayer, 0},
          {platform::kWindowBounds, bounds(61, 61)}};
}

Value::Dict with(Value::Dict w, const char* key, Value v) {
  w[key] = std::move(v);
  return w;
}

Value::Dict without(Value::Dict w, const char* key) {
  w.erase(key);
  return w;
}

struct WindowCase {
  const char* name;
  Value::Dict window;
  bool shown;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class IsShownWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(IsShownWindow, JudgesOneWindow) {
  EXPECT_EQ(isShownWindow(GetParam().window, kPid), GetParam().shown);
}

const char* const kOwner = platform::kWindowOwnerPid;
const char* const kLayer = platform::kWindowLayer;
const char* const kAlpha = platform::kWindowAlpha;
const char* const kBounds = platform::kWindowBounds;

INSTANTIATE_TEST_SUITE_P(
    Rule, IsShownWindow,
    testing::Values(
        WindowCase{"qualifying", qualifying(), true},
        // Owner
        WindowCase{"other_process", with(qualifying(), kOwner, kPid + 1), false},
        WindowCase{"owner_as_string", with(qualifying(), kOwner, "4242"), false},
        WindowCase{"owner_as_whole_double", with(qualifying(), kOwner, 4242.0), true},
        WindowCase{"owner_past_int32", with(qualifying(), kOwner, static_cast<std::int64_t>(kPid + (1LL << 32))),
                   false},
        WindowCase{"owner_absent", without(qualifying(), kOwner), false},
        // Layer
        WindowCase{"layer_nonzero", with(qualifying(), kLayer, 3), false},
        WindowCase{"layer_negative", with(qualifying(), kLayer, -1), false},
        WindowCase{"layer_as_string", with(qualifying(), kLayer, "0"), false},
        WindowCase{"layer_absent", without(qualifying(), kLayer), false},
        WindowCase{"layer_fractional", with(qualifying(), kLayer, 0.5), false},
        // Opacity: optional, only a number not above zero rejects
        WindowCase{"alpha_zero", with(qualifying(), kAlpha, 0.0), false},
        WindowCase{"alpha_integer_zero", with(qualifying(), kAlpha, 0), false},
        WindowCase{"alpha_negative", with(qualifying(), kAlpha, -0.5), false},
        WindowCase{"alpha_small", with(qualifying(), kAlpha, 0.01), true},
        WindowCase{"alpha_one", with(qualifying(), kAlpha, 1.0), true},
        WindowCase{"alpha_as_string", with(qualifying(), kAlpha, "0"), true},
        WindowCase{"alpha_as_dictionary", with(qualifying(), kAlpha, Value::Dict{}), true},
        // Bounds
        WindowCase{"bounds_absent", without(qualifying(), kBounds), false},
        WindowCase{"bounds_as_list", with(qualifying(), kBounds, Value::List{Value(61), Value(61)}),
                   false},
        WindowCase{"bounds_other_kind", with(qualifying(), kBounds, Value::other()), false},
        WindowCase{"width_exactly_60", with(qualifying(), kBounds, bounds(60, 100)), false},
        WindowCase{"height_exactly_60", with(qualifying(), kBounds, bounds(100, 60.0)), false},
        WindowCase{"width_60_5", with(qualifying(), kBounds, bounds(60.5, 61)), true},
        WindowCase{"width_as_string", with(qualifying(), kBounds, bounds("61", 61)), false},
        WindowCase{"height_missing",
                   with(qualifying(), kBounds, Value::Dict{{platform::kBoundsWidth, 61}}), false},
        WindowCase{"width_key_in_other_case",
                   with(qualifying(), kBounds, Value::Dict{{"width", 61}, {"Height", 61}}),
                   false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IsShownWindow, ReadsWidthBeforeHeightAndStopsAtFirstRejection) {
  bool heightRead = false;
  Value::Dict b{{platform::kBoundsWidth, 60},
                {platform::kBoundsHeight, Value::deferred([&heightRead] {
                   heightRead = true;
                   return Value(100);
                 })}};
  EXPECT_FALSE(isShownWindow(with(qualifying(), kBounds, b), kPid));
  EXPECT_FALSE(heightRead);
}

TEST(IsShownWindow, OtherProcessesWindowsAreNotLookedIntoPastTheOwner) {
  bool detailsRead = false;
  auto lazy = [&detailsRead](Value v) {
    return Value::deferred([&detailsRead, v] {
      detailsRead = true;
      return v;
    });
  };
  Value::Dict w{{kOwner, kPid + 1}, {kLayer, lazy(0)}, {kBounds, lazy(bounds(61, 61))}};
  EXPECT_FALSE(isShownWindow(w, kPid));
  EXPECT_FALSE(detailsRead);
}

class HasShownWindow : public testing::Test {
 protected:
  void SetUp() override { fake::reset(); }

  static bool run(std::optional<Value> list) {
    fake::desktop().windowList = std::move(list);
    fake::desktop().hasFrontmost = true;
    fake::desktop().pid = kPid;
    platform::AppRef app = platform::frontmostApplication();
    return hasShownWindow(*app, kPid);
  }
};

TEST_F(HasShownWindow, AnswersFromTheWholeList) {
  Value::Dict other = with(qualifying(), kOwner, kPid + 1);
  Value::Dict small = with(qualifying(), kBounds, bounds(10, 10));
  struct Case {
    const char* name;
    std::optional<Value> list;
    bool shown;
  } cases[] = {
      {"query_failed", std::nullopt, false},
      {"not_a_list", Value(qualifying()), false},
      {"empty_list", Value(Value::List{}), false},
      {"only_other_processes", Value(Value::List{other, other}), false},
      {"one_qualifying", Value(Value::List{qualifying()}), true},
      {"qualifying_after_rejected", Value(Value::List{other, small, qualifying()}), true},
      {"several_qualifying", Value(Value::List{qualifying(), qualifying()}), true},
      {"entry_not_a_dictionary_refuses_list", Value(Value::List{qualifying(), Value(7)}), false},
      {"entry_other_kind_refuses_list", Value(Value::List{Value::other(), qualifying()}), false},
  };
  for (auto& c : cases) EXPECT_EQ(run(c.list), c.shown) << c.name;
}

TEST_F(HasShownWindow, QueriesOnceAndStopsAtTheFirstQualifyingWindow) {
  bool laterExamined = false;
  Value::Dict watched = qualifying();
  watched[kOwner] = Value::deferred([&laterExamined] {
    laterExamined = true;
    return Value(kPid);
  });
  EXPECT_TRUE(run(Value(Value::List{qualifying(), watched})));
  EXPECT_FALSE(laterExamined);
  EXPECT_EQ(std::count(fake::desktop().calls.begin(), fake::desktop().calls.end(),
                       std::string("copyOnScreenWindowList")),
            1);
}

}  // namespace
