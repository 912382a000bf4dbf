// A private Xvfb for one test or fixture, on a display number the server picks itself.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

struct XvfbServer {
  pid_t pid = -1;
  std::string display;  // ":N", empty when the server did not start
};

// Starts Xvfb and waits until it accepts connections.
XvfbServer startXvfb(const std::string& screen = "1280x1024x24");

// A display name with no server behind it, far above the numbers servers pick for themselves,
// so no server started meanwhile by a test running in parallel can come to live there.
std::string unusedDisplay();

// Kills the server (SIGKILL when hard, SIGTERM otherwise) and reaps it.
void stopXvfb(XvfbServer& server, bool hard = false);

}  // namespace testsupport
