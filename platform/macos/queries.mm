// The probe's questions (AppKit, CoreGraphics): the frontmost application, its process identifier
// and bundle's path, and the on-screen windows.
#import <AppKit/AppKit.h>
#import <CoreGraphics/CoreGraphics.h>

#include "connection.h"
#include "macos_backend.h"
#include "window_description.h"

namespace platform {

struct RunningApp {
  NSRunningApplication* app;  // strong: kept for as long as the caller holds the handle
};

}  // namespace platform

namespace platform::macos {

namespace {

// The cast serves SDKs that make the option names an enum type of their own.
constexpr auto kOnScreenNoDesktop = static_cast<CGWindowListOption>(
    kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements);
static_assert(kOnScreenNoDesktop == 17);

}  // namespace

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

std::optional<Value> copyOnScreenWindowList() {
  if (!hasWindowServer()) return std::nullopt;
  @autoreleasepool {
    // Owned from here on: ARC releases the list exactly once, whichever way this returns.
    NSArray* list =
        (__bridge_transfer NSArray*)CGWindowListCopyWindowInfo(kOnScreenNoDesktop, kCGNullWindowID);
    if (!list) return std::nullopt;
    return valueFromObject(list);
  }
}

}  // namespace platform::macos
