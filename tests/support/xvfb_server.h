// A private Xvfb for one test or fixture, on a display number the server picks itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct XvfbServer {
  pid_t pid = -1;
  std::string display;  // ":N", empty when the server did not start
};

struct XvfbOptions {
  std::string display;  // empty: the server picks a free one itself
  std::string screen = "1280x1024x24";
  std::vector<std::string> extraArgs;
};

// Starts Xvfb and waits until it accepts connections. A server that fails to start, or comes up
// elsewhere than the display asked for, is reaped and an empty server returned.
XvfbServer startXvfb(const XvfbOptions& options = {});

// On a display number the caller chose, so a killed server can come back on the same one.
inline XvfbServer startXvfbOn(const std::string& display) {
  XvfbOptions options;
  options.display = display;
  return startXvfb(options);
}

// A display name with no server behind it, far above the numbers servers pick for themselves,
// so no server started meanwhile by a test running in parallel can come to live there.
std::string unusedDisplay();

// Kills the server (SIGKILL when hard, SIGTERM otherwise) and reaps it.
void stopXvfb(XvfbServer& server, bool hard = false);

}  // namespace testsupport
