// What every entry point of the macOS backend does before it touches a framework.
#pragma once

namespace platform {

// The first call puts the standard descriptors in order. One a host left closed gets /dev/null,
// so no file a framework opens can take its number: a closed input then reads as ended, a closed
// output swallows what is written. In release builds standard error goes to /dev/null as well:
// AppKit and CoreGraphics may log there (for instance without a window-server session) and the
// tools must leave it empty. Debug builds keep it for sanitizer reports.
void enterBackend();

}  // namespace platform
