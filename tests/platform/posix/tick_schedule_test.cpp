// The repeating timer's schedule: fixed grid, one late firing after a stall, never a burst.
#include "platform/posix/tick_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using platform::posix::firstSlotFromNs;
using platform::posix::nextDeadlineNs;

constexpr std::int64_t kInterval = 50;

struct Step {
  const char* name;
  std::int64_t served;
  std::int64_t now;
  std::int64_t next;
};

TEST(TickSchedule, NextDeadlineStaysOnTheGrid) {
  const Step steps[] = {
      {"served on time", 100, 101, 150},
      {"served late within the slot", 100, 149, 150},
      {"served exactly one slot late", 100, 150, 150},
      {"one slot missed: fire at once", 100, 170, 150},
      {"many slots missed: the latest missed one", 100, 1001, 1000},
      {"many slots missed, landing on a slot", 100, 1000, 1000},
  };
  for (const Step& s : steps)
    EXPECT_EQ(nextDeadlineNs(s.served, kInterval, s.now), s.next) << s.name;
}

// After a quiet period ticking resumes at the first slot the woken loop can still keep, so the
// tick that sees what woke it is the one that would have seen it had the loop ticked throughout.
TEST(TickSchedule, AfterAQuietPeriodTheFirstSlotNotYetPast) {
  const Step steps[] = {
      {"woken before the next slot", 150, 120, 150},
      {"woken exactly on the next slot", 150, 150, 150},
      {"woken just after a slot", 150, 151, 200},
      {"woken many slots later", 150, 1049, 1050},
      {"woken many slots later, on a slot", 150, 1050, 1050},
  };
  for (const Step& s : steps)
    EXPECT_EQ(firstSlotFromNs(s.served, kInterval, s.now), s.next) << s.name;
}

// The tick due at 200 stalls for over ten intervals; every other tick takes one unit of time.
TEST(TickSchedule, AStallYieldsOneLateTickThenTheGridAgain) {
  std::int64_t deadline = 50;
  std::int64_t now = 0;
  std::vector<std::int64_t> fired;
  while (fired.size() < 8) {
    now = std::max(now, deadline);  // sleeping until the deadline
    fired.push_back(now);
    now += deadline == 200 ? 10 * kInterval + 3 : 1;
    deadline = nextDeadlineNs(deadline, kInterval, now);
  }
  EXPECT_EQ(fired, (std::vector<std::int64_t>{50, 100, 150, 200, 703, 750, 800, 850}));
}

}  // namespace
