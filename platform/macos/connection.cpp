// Start-up of the macOS backend: standard descriptors put in order, and the session asked, once.
#include "connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "window_server_session.h"

namespace platform::macos {

namespace {

void pointAtDevNull(int fd, int flags) {
  int opened = open("/dev/null", flags | O_CLOEXEC);
  if (opened < 0) return;
  if (opened != fd) {
    dup2(opened, fd);  // the copy is not close-on-exec; nothing is executed anyway
    close(opened);
  } else {
    fcntl(fd, F_SETFD, 0);
  }
}

bool isClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

bool setUpDescriptors() {
  // In order, so each /dev/null lands on the lowest free number, the one being filled.
  if (isClosed(STDIN_FILENO)) pointAtDevNull(STDIN_FILENO, O_RDONLY);
  if (isClosed(STDOUT_FILENO)) pointAtDevNull(STDOUT_FILENO, O_WRONLY);
#if defined(PLATFORM_QUIET_STDERR)
  pointAtDevNull(STDERR_FILENO, O_WRONLY);
#else
  if (isClosed(STDERR_FILENO)) pointAtDevNull(STDERR_FILENO, O_WRONLY);
#endif
  return true;
}

}  // namespace

void enterBackend() {
  static const bool ready = setUpDescriptors();
  (void)ready;
}

bool hasWindowServer() {
  enterBackend();
  static const bool present = windowServerSessionExists();
  return present;
}

}  // namespace platform::macos
