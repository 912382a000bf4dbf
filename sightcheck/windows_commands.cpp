// sightcheck on Windows: the foreground window and the window list tell the probe everything, and
// OLE's drag loop every OLE drag to the sentry, with no permission and nothing to install.
#include "commands.h"
#include "status_line.h"

namespace sightcheck {

std::string statusOfThisDesktop() {
  Status status;
  status.platform = status.session = status.desktop = "windows";
  status.probe = status.sentry = "all";
  return statusLine(status);
}

std::string installCompanion() {
  return refusalLine("nothing-to-install",
                     "Windows needs no companion: the tools see everything as they are.");
}

}  // namespace sightcheck
