// What every entry point of the macOS backend does before it touches a framework.
#pragma once

namespace platform {

// In release builds, points standard error at /dev/null the first time it is called: AppKit
// and CoreGraphics may log there (for instance without a window-server session), and the
// tools must leave standard error empty. Debug builds keep it for sanitizer reports.
void enterBackend();

}  // namespace platform
