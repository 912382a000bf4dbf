// A headless GNOME Shell for a GoogleTest suite: tests/desktops/gnome/gnome_session driven from C++.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testsupport {

inline constexpr const char* kProbesExtensionUuid = "desktop-probes@desktopprobes.org";
inline constexpr const char* kTestInputExtensionUuid = "test-input@desktopprobes.org";

struct GnomeSession {
  std::string stateDir;
  // STATE_DIR/env: GNOME_ROOT ("/" or the chroot), GNOME_USER, SHELL_PID, XDG_RUNTIME_DIR,
  // DBUS_SESSION_BUS_ADDRESS, WAYLAND_DISPLAY, DISPLAY, XAUTHORITY; paths as seen inside the root.
  std::map<std::string, std::string> env;
  bool started = false;
};

// Starts GNOME Shell 43 (this host), 48 or 50 (the Debian 13 or 14 chroot, built first when
// missing) as the test user with the given extensions enabled; started is false when it did not
// come up. Needs root. One session serves a whole suite: start it in SetUpTestSuite.
GnomeSession startGnomeSession(const std::string& generation, const std::string& stateDir,
                               const std::vector<std::string>& extensionUuids);

// Runs argv as the session's user inside its root, with its environment; the child is the
// command itself (same pid and pipes), so startChild/readLine/finishChild work on it as on any
// tool. A binary of the build tree must first be copied to hostPath(session, somewhere).
ChildOptions inGnomeSession(const GnomeSession& session, const std::vector<std::string>& argv,
                            ChildOptions options = {});
std::string gnomeSessionScript();

// A path inside the session's root as seen from this host.
std::string hostPath(const GnomeSession& session, const std::string& insidePath);

// Ends the shell alone (with its Xwayland), as when it crashes: the session bus and the apps stay.
void stopGnomeShellOnly(const GnomeSession& session);

// Ends everything the session started and undoes its mounts.
void stopGnomeSession(GnomeSession& session);

}  // namespace testsupport
