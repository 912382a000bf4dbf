// NOT the system's header: our own declarations, written from the public documentation, of the
// CoreGraphics window-list and session names the macOS backend uses (GNUstep has none of them), for a
// syntax-only check on Linux.
#pragma once

#include <stdint.h>

#include <CoreFoundation/CoreFoundation.h>

typedef uint32_t CGWindowID;
typedef uint32_t CGWindowListOption;
enum : uint32_t {
  kCGWindowListOptionOnScreenOnly = 1u << 0,
  kCGWindowListExcludeDesktopElements = 1u << 4,
};
#define kCGNullWindowID ((CGWindowID)0)

extern "C" {
CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);
extern const CFStringRef kCGWindowOwnerPID;
extern const CFStringRef kCGWindowLayer;
extern const CFStringRef kCGWindowAlpha;
extern const CFStringRef kCGWindowBounds;
CFDictionaryRef CGSessionCopyCurrentDictionary(void);
}
