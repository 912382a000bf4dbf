// AppKit: the frontmost application, its process identifier and its bundle's path.
#import <AppKit/AppKit.h>

#include "entry.h"
#include "object_value.h"
#include "platform/platform.h"

namespace platform {

struct RunningApp {
  NSRunningApplication* app;  // strong: kept for as long as the caller holds the handle
};

AppRef frontmostApplication() {
  if (!hasWindowServer()) return nullptr;
  @autoreleasepool {
    NSRunningApplication* front = [[NSWorkspace sharedWorkspace] frontmostApplication];
    if (!front) return nullptr;
    return AppRef(new RunningApp{front});
  }
}

std::int32_t processIdentifier(const RunningApp& app) {
  enterBackend();
  @autoreleasepool {
    return app.app.processIdentifier;
  }
}

std::optional<std::string> bundlePath(const RunningApp& app) {
  enterBackend();
  @autoreleasepool {
    NSString* path = app.app.bundleURL.path;
    if (!path) return std::nullopt;
    return bytesOfString(path);
  }
}

}  // namespace platform
