// Foundation: the repeating timer, the standard-input watch and the main run loop.
#import <Foundation/Foundation.h>

#include <array>

#include "connection.h"
#include "platform/input_read.h"
#include "platform/platform.h"

namespace platform {

struct Timer {
  TimerHandler handler;
};

struct FileHandle {
  NSFileHandle* handle;  // only for its readability handler: the bytes are read by hand
  std::array<std::byte, 64 * 1024> buffer;
};

namespace {

// A host watching drags in other apps is usually in the background, where App Nap and timer
// coalescing would stretch the ticks to seconds. Held for the process's life, never ended; not
// taken outside a window-server session, where there is nothing to watch.
void keepTicksPunctual() {
  if (!macos::hasWindowServer()) return;
  static const void* const activity = (__bridge_retained const void*)[[NSProcessInfo processInfo]
      beginActivityWithOptions:NSActivityUserInitiatedAllowingIdleSystemSleep |
                               NSActivityLatencyCritical
                        reason:@"timing mouse drags"];
  (void)activity;
}

}  // namespace

void scheduleRepeatingTimer(double intervalSeconds, TimerHandler handler) {
  macos::enterBackend();
  @autoreleasepool {
    keepTicksPunctual();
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
  macos::enterBackend();
  @autoreleasepool {
    // Never freed: the handler may call exit(), which must not destroy what it is using.
    auto* input = new FileHandle{[NSFileHandle fileHandleWithStandardInput], {}};
    input->handle.readabilityHandler = ^(NSFileHandle*) {
      @autoreleasepool {
        handler(input);
      }
    };
  }
}

std::span<const std::byte> availableData(FileHandle* handle) {
  macos::enterBackend();
  // Not -[NSFileHandle availableData]: it raises alike for EAGAIN on an input the host shares
  // non-blocking, for EINTR and for a broken input, and only the last is an end.
  std::size_t count = readAvailable(handle->handle.fileDescriptor, handle->buffer);
  return {handle->buffer.data(), count};
}

void runMainLoop() {
  macos::enterBackend();
  @autoreleasepool {
    [[NSRunLoop mainRunLoop] run];
  }
}

}  // namespace platform
