// sightcheck's two commands, each giving the one line it prints.
#pragma once

#include <string>

namespace sightcheck {

// What the tools see on this desktop right now (README.md beside this file).
std::string statusOfThisDesktop();
// Puts our GNOME Shell extension in place for this user and enables it.
std::string installCompanion();

}  // namespace sightcheck
