// GNOME's harness with the extensions the build assembled.
#include "tests/desktops/gnome/gnome_session.h"

#include <stdlib.h>

namespace testsupport {

DesktopSession startGnomeSession(const std::string& generation, const std::string& stateDir,
                                 const std::vector<std::string>& extensionUuids) {
  std::vector<std::string> extra = {GNOME_EXTENSIONS_DIR};
  extra.insert(extra.end(), extensionUuids.begin(), extensionUuids.end());
  return startDesktopSession(GNOME_SESSION_SCRIPT, generation, stateDir, extra);
}

DesktopSession startNextGnomeLogin(const std::string& generation, const std::string& stateDir,
                                   const std::vector<std::string>& extensionUuids) {
  setenv("GNOME_SESSION_KEEP_USER", "1", 1);
  DesktopSession session = startGnomeSession(generation, stateDir, extensionUuids);
  unsetenv("GNOME_SESSION_KEEP_USER");
  return session;
}

void stopGnomeShellOnly(const DesktopSession& session) { sessionAction(session, "stop-shell"); }

}  // namespace testsupport
