// The detection step over scripted samples of the primary button and the drag change count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grabsentry/drag_step.h"
#include "platform/fake/fake_platform.h"

namespace {

// One tick: the button mask the platform reports, and the change counts it gives, in order.
struct Tick {
  std::uint64_t mask;
  std::vector<std::int64_t> counts;  // the readings the step must make this tick
  const char* line;                  // the line the tick must write, or ""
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
    testing::internal::CaptureStdout();
    onTimerTick(nullptr);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), t.line) << "tick " << i;
    // Exactly the scripted readings were made: none left over, none beyond.
    EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), "changeCount"),
              static_cast<long>(t.counts.size()))
        << "tick " << i;
    EXPECT_TRUE(!dragging || held) << "tick " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, DragStep,
    testing::Values(
        Scenario{"typical_drag",
                 0,
                 {{0, {}, ""},
                  {1, {41, 41}, ""},
                  {1, {41}, ""},
                  {1, {42}, kStart},
                  {1, {}, ""},
                  {0, {}, kEnd}}},
        Scenario{"press_without_drag", 5, {{1, {5, 5}, ""}, {1, {5}, ""}, {1, {5}, ""}, {0, {}, ""}}},
        Scenario{"change_between_the_two_first_readings", 0, {{1, {7, 8}, kStart}, {0, {}, kEnd}}},
        Scenario{"count_going_down_starts_a_drag", 0, {{1, {10, 10}, ""}, {1, {3}, kStart}}},
        Scenario{"jump_by_any_amount", 0, {{1, {10, 10}, ""}, {1, {1000000}, kStart}}},
        Scenario{"change_while_up_starts_nothing",
                 1,
                 {{0, {}, ""}, {0, {}, ""}, {1, {9, 9}, ""}, {0, {}, ""}}},
        Scenario{"startup_count_is_replaced_on_first_press",
                 1,
                 {{1, {9, 9}, ""}, {1, {9}, ""}, {0, {}, ""}}},
        Scenario{"further_changes_during_a_drag_are_not_read",
                 0,
                 {{1, {1, 2}, kStart}, {1, {}, ""}, {1, {}, ""}, {0, {}, kEnd}, {0, {}, ""}}},
        Scenario{"other_buttons_alone_are_up",
                 0,
                 {{2, {}, ""}, {4, {}, ""}, {0xfffffffffffffffe, {}, ""}}},
        Scenario{"primary_with_other_bits_is_down", 0, {{3, {4, 4}, ""}, {0x101, {5}, kStart}}},
        Scenario{"release_while_another_button_is_down_ends_the_drag",
                 0,
                 {{1, {1, 1}, ""}, {5, {2}, kStart}, {4, {}, kEnd}}},
        Scenario{"second_drag_captures_afresh",
                 0,
                 {{1, {1, 1}, ""},
                  {1, {2}, kStart},
                  {0, {}, kEnd},
                  {1, {2, 2}, ""},
                  {1, {2}, ""},
                  {1, {3}, kStart},
                  {0, {}, kEnd}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DragStepState, StateIsChangedBeforeTheLineIsWritten) {
  fake::reset();
  board = platform::dragPasteboard();
  countAtPress = 0;
  held = false;
  dragging = false;
  auto& d = fake::desktop();
  d.buttonMasks = {1};
  d.changeCounts = {1, 2};
  // The state already tells of the drag once its line is out, and a held button writes no more.
  testing::internal::CaptureStdout();
  onTimerTick(nullptr);
  EXPECT_TRUE(held);
  EXPECT_TRUE(dragging);
  EXPECT_EQ(countAtPress, 1);
  d.buttonMasks = {1};
  onTimerTick(nullptr);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kStart);
}

}  // namespace
