// sightcheck on macOS: AppKit and CoreGraphics tell both tools everything, with no permission
// and nothing to install.
#include "commands.h"
#include "status_line.h"

namespace sightcheck {

std::string statusOfThisDesktop() {
  Status status;
  status.platform = status.session = status.desktop = "macos";
  status.probe = status.sentry = "all";
  return statusLine(status);
}

std::string installCompanion() {
  return refusalLine("nothing-to-install",
                     "macOS needs no companion: the tools see everything as they are.");
}

}  // namespace sightcheck
