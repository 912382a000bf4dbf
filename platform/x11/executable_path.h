// The executable a process runs, as Linux names it in /proc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace x11 {

// The target of /proc/<pid>/exe, byte for byte; absent when it cannot be read (another user's
// process, a process already gone).
std::optional<std::string> executablePath(std::int32_t pid);

}  // namespace x11
