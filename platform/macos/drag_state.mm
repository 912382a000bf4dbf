// AppKit: the pressed mouse buttons and the drag pasteboard's change count.
#import <AppKit/AppKit.h>

#include "entry.h"
#include "platform/platform.h"

namespace platform {

struct Pasteboard {
  NSPasteboard* board;
};

std::uint64_t pressedMouseButtons() {
  enterBackend();
  @autoreleasepool {
    return [NSEvent pressedMouseButtons];
  }
}

Pasteboard* dragPasteboard() {
  enterBackend();
  @autoreleasepool {
    // Never freed: exit() may run static destructors on the input thread while a tick on the
    // main thread is still reading the board.
    static Pasteboard* const board =
        new Pasteboard{[NSPasteboard pasteboardWithName:NSPasteboardNameDrag]};
    return board;
  }
}

std::int64_t changeCount(Pasteboard* board) {
  enterBackend();
  @autoreleasepool {
    return board->board.changeCount;
  }
}

}  // namespace platform
