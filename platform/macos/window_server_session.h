// Whether this process runs inside a window-server session: the one question asked before AppKit.
#pragma once

namespace platform::macos {

// True inside a user's graphical login; false from ssh, a launch daemon or the login window,
// where AppKit and CoreGraphics may log or abort the process. Asks CoreGraphics on every call.
bool windowServerSessionExists();

}  // namespace platform::macos
