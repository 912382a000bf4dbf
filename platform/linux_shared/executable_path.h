// The executable a process runs, as Linux names it in /proc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::linux_desktop {

// The target of /proc/<pid>/exe, byte for byte; absent when it cannot be read (another user's
// process, a process already gone).
std::optional<std::string> executablePath(std::int32_t pid);

}  // namespace platform::linux_desktop
