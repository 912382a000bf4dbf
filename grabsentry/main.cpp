// grabsentry: reports drag starts and ends on standard output until standard input closes.
#include <cstdio>
#include <cstdlib>

#include "drag_step.h"

namespace {

constexpr double kTickSeconds = 0.05;

void onStdinReadable(platform::FileHandle* handle) {
  if (platform::availableData(handle).empty()) std::exit(0);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  board = platform::dragPasteboard();
  countAtPress = platform::changeCount(board);
  held = false;
  dragging = false;
  platform::scheduleRepeatingTimer(kTickSeconds, onTimerTick);
  platform::setStdinReadabilityHandler(onStdinReadable);
  platform::runMainLoop();
  return 0;
}
