// The detection step over scripted samples of the primary button and the drag change count.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "grabsentry/drag_step.h"
#include "platform/fake/fake_platform.h"

namespace {

// One tick: the button mask the platform reports, the change counts it gives, in order, and what
// it says of the count at the press when asked (absent: it only samples the button).
struct Tick {
  std::uint64_t mask;
  std::vector<std::int64_t> counts;  // the readings the step must make this tick
  const char* line;                  // the line the tick must write, or ""
  std::optional<std::int64_t> atPress = std::nullopt;
};

struct Scenario {
  const char* name;
  std::int64_t startCount;
  std::vector<Tick> ticks;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class DragStep : public testing::TestWithParam<Scenario> {};

constexpr const char* kStart = "{\"drag\":true}\n";
constexpr const char* kEnd = "{\"drag\":false}\n";

bool isDown(std::uint64_t mask) { return (mask & 1) != 0; }

TEST_P(DragStep, WritesTheRightLinesAndReadsOnlyWhatItMust) {
  const Scenario& s = GetParam();
  fake::reset();
  board = platform::dragPasteboard();
  countAtPress = s.startCount;
  held = false;
  dragging = false;

  for (std::size_t i = 0; i < s.ticks.size(); ++i) {
    const Tick& t = s.ticks[i];
    auto& d = fake::desktop();
    d.calls.clear();
    d.buttonMasks = {t.mask};
    d.changeCounts.assign(t.counts.begin(), t.counts.end());
    d.pressCounts = {t.atPress};
    testing::internal::CaptureStdout();
    onTimerTick(nullptr);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), t.line) << "tick " << i;
    // Exactly the scripted readings were made: none left over, none beyond.
    EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), "changeCount"),
              static_cast<long>(t.counts.size()))
        << "tick " << i;
    // The count at the press is asked on a press's first tick only, and after the buttons.
    bool firstOfPress = isDown(t.mask) && (i == 0 || !isDown(s.ticks[i - 1].mask));
    EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), "changeCountAtPress"),
              firstOfPress ? 1 : 0)
        << "tick " << i;
    EXPECT_EQ(d.calls.front(), "pressedMouseButtons") << "tick " << i;
    EXPECT_TRUE(!dragging || held) << "tick " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, DragStep,
    testing::Values(
        Scenario{"typical_drag",
                 0,
                 {{0, {41}, ""},
                  {1, {41}, ""},
                  {1, {41}, ""},
                  {1, {42}, kStart},
                  {1, {}, ""},
                  {0, {42}, kEnd}}},
        Scenario{"press_without_drag", 5, {{1, {5}, ""}, {1, {5}, ""}, {1, {5}, ""}, {0, {5}, ""}}},
        // A sampling desktop: a write after the last tick with the button up is this press's.
        Scenario{"change_between_last_up_tick_and_first_down_tick_starts_at_once",
                 0,
                 {{0, {7}, ""}, {1, {8}, kStart}, {0, {8}, kEnd}}},
        Scenario{"change_before_the_last_up_tick_starts_nothing",
                 0,
                 {{0, {7}, ""}, {0, {8}, ""}, {1, {8}, ""}, {1, {8}, ""}, {0, {8}, ""}}},
        Scenario{"count_going_down_starts_a_drag", 0, {{0, {10}, ""}, {1, {10}, ""}, {1, {3}, kStart}}},
        Scenario{"jump_by_any_amount",
                 0,
                 {{0, {10}, ""}, {1, {10}, ""}, {1, {1000000}, kStart}}},
        Scenario{"change_while_up_starts_nothing",
                 1,
                 {{0, {1}, ""}, {0, {9}, ""}, {1, {9}, ""}, {0, {9}, ""}}},
        // The start-up count stands for the press of a drag already under way.
        Scenario{"drag_under_way_at_start_writes_nothing",
                 9,
                 {{1, {9}, ""}, {1, {9}, ""}, {0, {9}, ""}}},
        Scenario{"press_under_way_at_start_then_its_drag",
                 9,
                 {{1, {9}, ""}, {1, {10}, kStart}, {0, {10}, kEnd}}},
        Scenario{"further_changes_during_a_drag_are_not_read",
                 0,
                 {{1, {2}, kStart}, {1, {}, ""}, {1, {}, ""}, {0, {2}, kEnd}, {0, {2}, ""}}},
        Scenario{"other_buttons_alone_are_up",
                 0,
                 {{2, {0}, ""}, {4, {0}, ""}, {0xfffffffffffffffe, {0}, ""}}},
        Scenario{"primary_with_other_bits_is_down", 4, {{3, {4}, ""}, {0x101, {5}, kStart}}},
        Scenario{"release_while_another_button_is_down_ends_the_drag",
                 1,
                 {{1, {1}, ""}, {5, {2}, kStart}, {4, {2}, kEnd}}},
        Scenario{"second_drag_compares_afresh",
                 1,
                 {{1, {1}, ""},
                  {1, {2}, kStart},
                  {0, {2}, kEnd},
                  {1, {2}, ""},
                  {1, {2}, ""},
                  {1, {3}, kStart},
                  {0, {3}, kEnd}}},
        // A desktop that saw the press as an event answers with the count at that moment.
        Scenario{"event_count_at_press_takes_a_write_before_the_first_tick",
                 0,
                 {{0, {7}, ""}, {1, {9}, kStart, 8}, {0, {9}, kEnd}}},
        Scenario{"event_count_at_press_leaves_out_a_write_before_the_press",
                 0,
                 {{0, {7}, ""}, {1, {8}, "", 8}, {1, {8}, ""}, {0, {8}, ""}}},
        Scenario{"event_count_at_press_replaces_the_startup_count",
                 3,
                 {{1, {5}, kStart, 4}, {0, {5}, kEnd}}},
        Scenario{"event_count_is_compared_as_any_other",
                 0,
                 {{0, {7}, ""}, {1, {7}, "", 7}, {1, {7}, ""}, {1, {6}, kStart}, {0, {6}, kEnd}}},
        Scenario{"each_press_asks_anew",
                 0,
                 {{1, {5}, "", 5},
                  {0, {5}, ""},
                  {1, {6}, kStart, 5},
                  {0, {6}, kEnd},
                  {1, {6}, ""},
                  {0, {6}, ""}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DragStepState, StateIsChangedBeforeTheLineIsWritten) {
  fake::reset();
  board = platform::dragPasteboard();
  countAtPress = 0;
  held = false;
  dragging = false;
  auto& d = fake::desktop();
  d.buttonMasks = {1};
  d.changeCounts = {1};
  // The state already tells of the drag once its line is out, and a held button writes no more.
  testing::internal::CaptureStdout();
  onTimerTick(nullptr);
  EXPECT_TRUE(held);
  EXPECT_TRUE(dragging);
  EXPECT_EQ(countAtPress, 0);
  d.buttonMasks = {1};
  onTimerTick(nullptr);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kStart);
}

}  // namespace
