// A test seam: lets a test double replace the interval the program asks of the repeating timer.
#pragma once

namespace platform::posix {

// Takes effect for timers scheduled after the call; 0 or less restores the program's own interval.
// The tools never call it.
void overrideTimerInterval(double seconds);

}  // namespace platform::posix
