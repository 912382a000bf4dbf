// install-companion in a build without the GNOME backend: the tools would not ask the extension.
#include "activeprobe/report_line.h"
#include "commands.h"
#include "platform/value.h"

namespace sightcheck {

std::string installCompanion() {
  platform::Value::Dict line = {
      {"installed", false},
      {"refused", "no-shipped-extension"},
      {"message", "This build holds no GNOME backend, so it ships no extension."},
  };
  return encodeJson(platform::Value(std::move(line))).value_or("{}") + "\n";
}

}  // namespace sightcheck
