// A headless GNOME Shell for a GoogleTest suite: tests/desktops/gnome/gnome_session with our
// extensions, through the shared session client.
#pragma once

#include <string>
#include <vector>

#include "tests/support/desktop_session.h"

namespace testsupport {

inline constexpr const char* kProbesExtensionUuid = "desktop-probes@desktopprobes.org";
inline constexpr const char* kTestInputExtensionUuid = "test-input@desktopprobes.org";

// Starts GNOME Shell 43 (this host), 48 or 50 (the Debian 13 or 14 chroot, built first when
// missing) as the test user with the given extensions enabled; started is false when it did not
// come up. Needs root. Its env holds GNOME_ROOT, GNOME_USER, SHELL_PID, XDG_RUNTIME_DIR,
// DBUS_SESSION_BUS_ADDRESS, WAYLAND_DISPLAY, DISPLAY, XAUTHORITY.
DesktopSession startGnomeSession(const std::string& generation, const std::string& stateDir,
                                 const std::vector<std::string>& extensionUuids);
// The same user's next login after a session of the same generation ended: the user's extensions
// folder and settings stay as that session left them, the given extensions added.
DesktopSession startNextGnomeLogin(const std::string& generation, const std::string& stateDir,
                                   const std::vector<std::string>& extensionUuids);

// Ends the shell alone (with its Xwayland), as when it crashes: the session bus and the apps stay.
void stopGnomeShellOnly(const DesktopSession& session);

}  // namespace testsupport
