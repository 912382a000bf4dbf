// The detection step: turns samples of the primary button and the drag pasteboard into lines.
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern platform::Pasteboard* board;
// The count at the press in progress; between presses, the count the last tick read.
extern std::int64_t countAtPress;
extern bool held;
extern bool dragging;

void onTimerTick(platform::Timer* timer);
