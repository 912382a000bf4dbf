// grabsentry: reports drag starts and ends on standard output until standard input closes.
#include <cstdio>
#include <cstdlib>

#include "drag_step.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr double kTickSeconds = 0.05;

void onStdinReadable(platform::FileHandle* handle) {
  if (platform::availableData(handle).empty()) std::exit(0);
}

}  // namespace

int main() {
  // Each line reaches the host the moment it is printed. Windows' C runtime has no line buffering
  // (_IOLBF buffers fully there) and ends lines in \r\n in text mode: there the stream is binary
  // and unbuffered, which still writes each line whole, in one call.
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
#endif
  board = platform::dragPasteboard();
  countAtPress = platform::changeCount(board);
  held = false;
  dragging = false;
  platform::scheduleRepeatingTimer(kTickSeconds, onTimerTick);
  platform::setStdinReadabilityHandler(onStdinReadable);
  platform::runMainLoop();
  return 0;
}
