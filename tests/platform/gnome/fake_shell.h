// The scripted stand-in for our Shell extension on a private session bus, and a GNOME Wayland
// session's environment for a tool on that bus.
#pragma once

#include <gtest/gtest.h>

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

// Each test with a private session bus of its own and the stand-in started on it.
class FakeShellTest : public testing::Test {
 protected:
  void SetUp() override {
    bus = startSessionBus();
    ASSERT_FALSE(bus.address.empty());
    shell = startFakeShell(bus);
    ASSERT_TRUE(shell.ready);
  }
  void TearDown() override {
    stopFakeShell(shell);
    stopSessionBus(bus);
  }
  SessionBus bus;
  FakeShell shell;
};

}  // namespace gnometest
