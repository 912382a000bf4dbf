// The sentry's side (AppKit): the pressed mouse buttons and the drag pasteboard's change count.
#import <AppKit/AppKit.h>

#include "connection.h"
#include "macos_backend.h"

namespace platform {

struct Pasteboard {
  NSPasteboard* board;  // nil without a window server: a board nobody ever writes
};

}  // namespace platform::macos

namespace platform::macos {

std::uint64_t pressedMouseButtons() {
  if (!hasWindowServer()) return 0;
  @autoreleasepool {
    return [NSEvent pressedMouseButtons];
  }
}

Pasteboard* dragPasteboard() {
  if (!hasWindowServer()) {
    static Pasteboard* const unreachable = new Pasteboard{nil};
    return unreachable;
  }
  @autoreleasepool {
    // Never freed: exit() may run static destructors on the input thread while a tick on the
    // main thread is still reading the board.
    static Pasteboard* const board =
        new Pasteboard{[NSPasteboard pasteboardWithName:NSPasteboardNameDrag]};
    return board;
  }
}

std::int64_t changeCount(Pasteboard* board) {
  if (!board->board) return 0;
  @autoreleasepool {
    return board->board.changeCount;
  }
}

// AppKit tells a process of other processes' presses only by sampling, so the count read on the
// last tick with the button up stands for the count at the press. That is safe because AppKit
// writes the drag pasteboard only once a drag begins, and a drag begins only during a press: no
// write falls between that tick and the press.
std::optional<std::int64_t> changeCountAtPress(Pasteboard* /*board*/) { return std::nullopt; }

}  // namespace platform::macos
