// Start-up of the macOS backend: standard error silenced once, before any framework call.
#include "entry.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

void enterBackend() {
#if defined(PLATFORM_QUIET_STDERR)
  static const bool quiet = [] {
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    dup2(fd, STDERR_FILENO);
    if (fd != STDERR_FILENO) close(fd);
    return true;
  }();
  (void)quiet;
#endif
}

}  // namespace platform
