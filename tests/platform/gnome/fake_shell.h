// The scripted stand-in for our Shell extension on a private session bus, and a GNOME Wayland
// session's environment for a tool on that bus.
#pragma once

#include <map>
#include <string>

#include "tests/support/private_bus.h"

namespace gnometest {

using testsupport::freeze;
using testsupport::lineFrom;
using testsupport::SessionBus;
using testsupport::startSessionBus;
using testsupport::stopSessionBus;
using testsupport::tell;
using testsupport::thaw;
using FakeShell = testsupport::ScriptedPeer;

// Started on the bus, not yet owning the name.
FakeShell startFakeShell(const SessionBus& bus);
void stopFakeShell(FakeShell& shell);

// The environment of a tool in a GNOME Wayland session on that bus, with the given DISPLAY.
std::map<std::string, std::string> waylandSessionEnv(const SessionBus& bus,
                                                     const std::string& display = "");

std::string fakeShellPath();

}  // namespace gnometest
