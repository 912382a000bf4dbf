// A private session bus (dbus-daemon) and a scripted stand-in for a desktop service on it, driven
// one command a line (the stand-ins' loop: scripted_bus_service.h).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "tests/support/child_process.h"

namespace testsupport {

struct SessionBus {
  pid_t pid = -1;
  std::string address;  // empty when the daemon did not start
  // Its standard descriptors stay open while it runs: it ends when its output goes.
  RunningChild child;
};

// On the given address ("unix:path=..."), or one the daemon picks when empty.
SessionBus startSessionBus(const std::string& address = "");
// SIGKILL when hard (the bus vanishing under its clients), SIGTERM otherwise.
void stopSessionBus(SessionBus& bus, bool hard = false);

struct ScriptedPeer {
  RunningChild child;
  bool ready = false;  // it said "ready": connected, not yet owning a name
};

// The stand-in program, started on the bus with nothing else in its environment.
ScriptedPeer startScriptedPeer(const std::string& program, const SessionBus& bus);
// One command line; returns the stand-in's answer ("ok", a figure), or "" when it gave none.
std::string tell(ScriptedPeer& peer, const std::string& command);
void stopScriptedPeer(ScriptedPeer& peer);
// Stops or resumes it in place: a frozen service that holds its name and answers nothing.
void freeze(ScriptedPeer& peer);
void thaw(ScriptedPeer& peer);

// The child's next line of output, or "" when none came in time.
std::string lineFrom(RunningChild& child, std::chrono::milliseconds timeout);

}  // namespace testsupport
