// Running a small program of the desktop's (gnome-shell --version, gsettings) as sightcheck's
// install needs them: no standard error, a bounded wait.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sightcheck {

// Its standard output when it exited 0 within timeoutMs; absent otherwise (it is then killed).
// The program is looked up in PATH.
std::optional<std::string> runQuietly(const std::vector<std::string>& argv, int timeoutMs);

}  // namespace sightcheck
