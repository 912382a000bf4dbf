// The fake desktop: tests set its answers and read back which questions were asked.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/value.h"

namespace fake {

struct Desktop {
  bool hasFrontmost = false;
  std::int32_t pid = -1;
  std::optional<std::string> bundlePath;
  std::optional<platform::Value> windowList;

  // Each read takes the next value; once the queue is empty the last value repeats.
  std::deque<std::uint64_t> buttonMasks;
  std::uint64_t lastButtonMask = 0;
  std::deque<std::int64_t> changeCounts;
  std::int64_t lastChangeCount = 0;
  // Absent: a desktop that only samples the button, as the fake does unless told otherwise.
  std::deque<std::optional<std::int64_t>> pressCounts;
  std::optional<std::int64_t> lastPressCount;

  // Names of the platform operations called, in order.
  std::vector<std::string> calls;
};

Desktop& desktop();
void reset();

}  // namespace fake
