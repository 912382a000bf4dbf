// CoreGraphics: the on-screen window descriptions, and the keys they are read by.
#import <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>

#include <string>

#include "entry.h"
#include "object_value.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The keys are CoreGraphics's own strings, taken from its constants rather than retyped.
const char* keyText(CFStringRef key) {
  enterBackend();
  @autoreleasepool {
    auto* text = new std::string(bytesOfString((__bridge NSString*)key));  // lives for good
    return text->c_str();
  }
}

// The cast serves SDKs that make the option names an enum type of their own.
constexpr auto kOnScreenNoDesktop = static_cast<CGWindowListOption>(
    kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements);
static_assert(kOnScreenNoDesktop == 17);

}  // namespace

const char* const kWindowOwnerPid = keyText(kCGWindowOwnerPID);
const char* const kWindowLayer = keyText(kCGWindowLayer);
const char* const kWindowAlpha = keyText(kCGWindowAlpha);
const char* const kWindowBounds = keyText(kCGWindowBounds);

// Every process's windows, whichever app asks: the rule picks the app's by its pid.
std::optional<Value> copyOnScreenWindowList(const RunningApp& /*app*/) {
  if (!hasWindowServer()) return std::nullopt;
  @autoreleasepool {
    // Owned from here on: ARC releases the list exactly once, whichever way this returns.
    NSArray* list =
        (__bridge_transfer NSArray*)CGWindowListCopyWindowInfo(kOnScreenNoDesktop, kCGNullWindowID);
    if (!list) return std::nullopt;
    return valueFromObject(list);
  }
}

}  // namespace platform
