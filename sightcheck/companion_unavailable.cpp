// install-companion in a build without the GNOME backend: the tools would not ask the extension.
#include "commands.h"
#include "status_line.h"

namespace sightcheck {

std::string installCompanion() {
  return refusalLine("no-shipped-extension",
                     "This build holds no GNOME backend, so it ships no extension.");
}

}  // namespace sightcheck
