// One tick of drag detection. State changes before the line that reports it is written.
#include "drag_step.h"

#include <cstdio>

platform::Pasteboard* board = nullptr;
std::int64_t countAtPress = 0;
bool held = false;
bool dragging = false;

namespace {

constexpr std::uint64_t kPrimaryButton = 1;
constexpr char kStartLine[] = "{\"drag\":true}\n";
constexpr char kEndLine[] = "{\"drag\":false}\n";

void writeLine(const char* line) { std::fputs(line, stdout); }

}  // namespace

void onTimerTick(platform::Timer* /*timer*/) {
  bool down = (platform::pressedMouseButtons() & kPrimaryButton) != 0;
  if (down) {
    if (!held) countAtPress = platform::changeCount(board);
    held = true;
    if (dragging) return;
    // A separate reading, so a write between the two starts the drag on this very tick.
    if (platform::changeCount(board) == countAtPress) return;
    dragging = true;
    writeLine(kStartLine);
  } else {
    held = false;
    if (!dragging) return;
    dragging = false;
    writeLine(kEndLine);
  }
}
