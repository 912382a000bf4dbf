// sightcheck on macOS: AppKit and CoreGraphics tell both tools everything, with no permission
// and nothing to install.
#include "activeprobe/report_line.h"
#include "commands.h"
#include "platform/value.h"
#include "status_line.h"

namespace sightcheck {

std::string statusOfThisDesktop() {
  Status status;
  status.platform = status.session = status.desktop = "macos";
  status.probe = status.sentry = "all";
  return statusLine(status);
}

std::string installCompanion() {
  platform::Value::Dict line = {
      {"installed", false},
      {"refused", "nothing-to-install"},
      {"message", "macOS needs no companion: the tools see everything as they are."},
  };
  return encodeJson(platform::Value(std::move(line))).value_or("{}") + "\n";
}

}  // namespace sightcheck
