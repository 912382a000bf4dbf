// The repeating timer's schedule: fixed grid, one late firing after a stall, never a burst.
#include "platform/posix/tick_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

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
