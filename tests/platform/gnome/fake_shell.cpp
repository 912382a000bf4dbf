// The extension's stand-in on the private bus.
#include "fake_shell.h"

namespace gnometest {

std::string fakeShellPath() { return testsupport::toolPath("fake_shell_service"); }

FakeShell startFakeShell(const SessionBus& bus) {
  return testsupport::startScriptedPeer(fakeShellPath(), bus);
}

void stopFakeShell(FakeShell& shell) { testsupport::stopScriptedPeer(shell); }

std::map<std::string, std::string> waylandSessionEnv(const SessionBus& bus,
                                                     const std::string& display) {
  return {{"WAYLAND_DISPLAY", "wayland-test"},
          {"DBUS_SESSION_BUS_ADDRESS", bus.address},
          {"DISPLAY", display},
          {"PATH", "/usr/bin:/bin"}};
}

}  // namespace gnometest
