// Starting and stopping a private Xvfb; -displayfd lets the server choose a free display.
#include "xvfb_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

XvfbServer startXvfb(const std::string& screen) {
  XvfbServer server;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return server;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
    int nul = open("/dev/null", O_RDWR);
    dup2(nul, 0);
    dup2(nul, 1);
    dup2(nul, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
           screen.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return server;
  }
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  server.pid = pid;
  if (!number.empty()) server.display = ":" + number;
  return server;
}

std::string unusedDisplay() {
  for (int n = 9000 + getpid() % 900;; ++n)
    if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0 &&
        access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) != 0)
      return ":" + std::to_string(n);
}

void stopXvfb(XvfbServer& server, bool hard) {
  if (server.pid > 0) {
    kill(server.pid, hard ? SIGKILL : SIGTERM);
    waitpid(server.pid, nullptr, 0);
  }
  server = XvfbServer{};
}

}  // namespace testsupport
