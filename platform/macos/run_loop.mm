// Foundation: the repeating timer, the standard-input watch and the main run loop.
#import <Foundation/Foundation.h>

#include "entry.h"
#include "platform/platform.h"

namespace platform {

struct Timer {
  TimerHandler handler;
};

struct FileHandle {
  NSFileHandle* handle;
  NSData* last;  // keeps the bytes availableData handed out alive until its next call
};

void scheduleRepeatingTimer(double intervalSeconds, TimerHandler handler) {
  enterBackend();
  @autoreleasepool {
    // The run loop keeps the NSTimer; this record is never freed, like the timer itself.
    Timer* timer = new Timer{handler};
    [NSTimer scheduledTimerWithTimeInterval:intervalSeconds
                                    repeats:YES
                                      block:^(NSTimer*) {
                                        @autoreleasepool {
                                          timer->handler(timer);
                                        }
                                      }];
  }
}

void setStdinReadabilityHandler(ReadabilityHandler handler) {
  enterBackend();
  @autoreleasepool {
    // Never freed: the handler may call exit(), which must not destroy what it is using.
    auto* input = new FileHandle{[NSFileHandle fileHandleWithStandardInput], nil};
    input->handle.readabilityHandler = ^(NSFileHandle*) {
      @autoreleasepool {
        handler(input);
      }
    };
  }
}

std::span<const std::byte> availableData(FileHandle* handle) {
  enterBackend();
  @autoreleasepool {
    NSData* data = nil;
    // availableData raises on a read error; a broken input can never be closed, so it ends.
    @try {
      data = [handle->handle availableData];
    } @catch (NSException*) {
      data = nil;
    }
    handle->last = data;
    if (data.length == 0) return {};
    return {static_cast<const std::byte*>(data.bytes), data.length};
  }
}

void runMainLoop() {
  enterBackend();
  @autoreleasepool {
    [[NSRunLoop mainRunLoop] run];
  }
}

}  // namespace platform
