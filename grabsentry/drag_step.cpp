// One tick of drag detection. State changes before the line that reports it is written.
#include "drag_step.h"

#include <cstdio>
#include <optional>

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

// A drag may write the pasteboard before the first tick that sees its press, so that tick cannot
// take the count at the press: the platform tells it where it saw the press begin, and otherwise
// the count read while the button was last up stands for it.
void onTimerTick(platform::Timer* /*timer*/) {
  bool down = (platform::pressedMouseButtons() & kPrimaryButton) != 0;
  if (down) {
    if (!held) {
      if (std::optional<std::int64_t> atPress = platform::changeCountAtPress(board))
        countAtPress = *atPress;
    }
    held = true;
    if (dragging) return;
    if (platform::changeCount(board) == countAtPress) return;
    dragging = true;
    writeLine(kStartLine);
  } else {
    held = false;
    countAtPress = platform::changeCount(board);
    if (!dragging) return;
    dragging = false;
    writeLine(kEndLine);
  }
}
