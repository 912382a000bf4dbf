// The shell's list settings of extensions (org.gnome.shell enabled-extensions and
// disabled-extensions), as gsettings prints and reads them: GVariant text of type as.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sightcheck {

// "['a', 'b']" or "@as []"; absent for anything else, so a list we cannot read is never
// written back.
std::optional<std::vector<std::string>> parseStringList(const std::string& text);
std::string formatStringList(const std::vector<std::string>& items);

// Adds uuid to enabled-extensions and takes it out of disabled-extensions through gsettings;
// false when gsettings is missing, fails, or prints a list we cannot read.
bool enableInSettings(const char* uuid);

}  // namespace sightcheck
