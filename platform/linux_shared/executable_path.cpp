// Reading /proc/<pid>/exe: a link whose target may hold any bytes and be of any length.
#include "executable_path.h"

#include <unistd.h>

namespace platform::linux_desktop {

std::optional<std::string> executablePath(std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    // A full buffer may mean a cut target: try again with more room.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    if (target.size() >= (1u << 20)) return std::nullopt;
    target.resize(target.size() * 2);
  }
}

}  // namespace platform::linux_desktop
