// A private session bus (dbus-daemon) and the scripted stand-in for our Shell extension on it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>

#include "tests/support/child_process.h"

namespace gnometest {

struct SessionBus {
  pid_t pid = -1;
  std::string address;  // empty when the daemon did not start
  // Its standard descriptors stay open while it runs: it ends when its output goes.
  testsupport::RunningChild child;
};

// On the given address ("unix:path=..."), or one the daemon picks when empty.
SessionBus startSessionBus(const std::string& address = "");
// SIGKILL when hard (the bus vanishing under its clients), SIGTERM otherwise.
void stopSessionBus(SessionBus& bus, bool hard = false);

struct FakeShell {
  testsupport::RunningChild child;
  bool ready = false;
};

// Started on the bus, not yet owning the name.
FakeShell startFakeShell(const SessionBus& bus);
// One command line; returns the service's answer ("ok", a figure), or "" when it gave none.
std::string tell(FakeShell& shell, const std::string& command);
void stopFakeShell(FakeShell& shell);
// Stops or resumes it in place: a frozen shell that holds its name and answers nothing.
void freeze(FakeShell& shell);
void thaw(FakeShell& shell);

// The environment of a tool in a GNOME Wayland session on that bus, with the given DISPLAY.
std::map<std::string, std::string> waylandSessionEnv(const SessionBus& bus,
                                                     const std::string& display = "");

std::string fakeShellPath();

// The child's next line of output, or "" when none came in time.
std::string lineFrom(testsupport::RunningChild& child, std::chrono::milliseconds timeout);

}  // namespace gnometest
