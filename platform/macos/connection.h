// Reaching the desktop on macOS: what every entry point does before it touches a framework, and
// whether the window server may be reached at all.
#pragma once

namespace platform::macos {

// The first call puts the standard descriptors in order. One a host left closed gets /dev/null,
// so no file a framework opens can take its number: a closed input then reads as ended, a closed
// output swallows what is written. In release builds standard error goes to /dev/null as well:
// AppKit and CoreGraphics may log there (for instance without a window-server session) and the
// tools must leave it empty. Debug builds keep it for sanitizer reports.
void enterBackend();

// enterBackend(), then whether AppKit and CoreGraphics may be called at all: only inside a
// window-server session (see windowServerSessionExists). Asked once per process, on the first
// call, after the descriptors are in order; a session cannot appear later in a process that
// started outside one. Every entry that would reach the window server asks this first and,
// without a session, answers as an empty desktop would: no frontmost application, no window,
// no button down, a drag pasteboard that never changes.
bool hasWindowServer();

}  // namespace platform::macos
