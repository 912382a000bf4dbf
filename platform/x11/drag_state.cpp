// X11: pressed buttons and the drag selection's change count. (stub, being built)
#include "platform/platform.h"

namespace platform {

struct Pasteboard {
  std::int64_t count = 0;
};

std::uint64_t pressedMouseButtons() { return 0; }
Pasteboard* dragPasteboard() {
  static Pasteboard board;
  return &board;
}
std::int64_t changeCount(Pasteboard* board) { return board->count; }

}  // namespace platform
