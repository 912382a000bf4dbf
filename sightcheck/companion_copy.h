// Putting our GNOME Shell extension's entry into the user's extensions folder: the one entry of
// those shipped that the running Shell loads, copied file by file into our folder only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sightcheck {

struct CopyOutcome {
  // "" when copied; else a stable word: unsupported-gnome-shell, no-shipped-extension,
  // not-our-folder, no-home, write-failed.
  std::string refused;
  std::string message;           // a sentence for a person, either way
  std::string entry;             // "legacy" or "module"
  std::string path;              // the folder under our uuid
  bool changed = false;          // a file was added or replaced
  std::vector<std::string> served;  // every version the shipped entries declare
};

// shipped: the folder holding legacy/<uuid>/ and module/<uuid>/; dataFolder: the user's data
// folder (extensions go to <dataFolder>/gnome-shell/extensions/<uuid>/). A folder already under
// our uuid is written into only when it is a real folder (not a link) holding our metadata or
// nothing; files are replaced by renaming over them, never written through a link.
CopyOutcome copyCompanion(const std::string& shipped, const std::string& shellVersion,
                          const std::string& dataFolder);

// Where this program was shipped with the extension: <bin>/../share/desktop-probes/gnome-shell
// (the .tar.gz, the .deb, the npm package), or <bin>/gnome-extensions (a build tree); absent when
// neither holds an entry.
std::optional<std::string> shippedExtensionsFolder();

}  // namespace sightcheck
