// Starting and stopping a private Xvfb; -displayfd lets the server choose a free display.
#include "xvfb_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

XvfbServer startXvfb(const XvfbOptions& options) {
  XvfbServer server;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return server;
  std::vector<std::string> args{"Xvfb"};
  if (!options.display.empty()) args.push_back(options.display);
  for (const char* a : {"-displayfd", "3", "-nolisten", "tcp", "-screen", "0"}) args.emplace_back(a);
  args.push_back(options.screen);
  args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
    int nul = open("/dev/null", O_RDWR);
    dup2(nul, 0);
    dup2(nul, 1);
    dup2(nul, 2);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return server;
  }
  // The server writes its number once it listens, or closes the pipe as it fails.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  std::string display = number.empty() ? "" : ":" + number;
  if (display.empty() || (!options.display.empty() && display != options.display)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return server;
  }
  server.pid = pid;
  server.display = display;
  return server;
}

std::string unusedDisplay() {
  for (int n = 9000 + getpid() % 900;; ++n) {
    std::string number = std::to_string(n);
    if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0 &&
        access(("/tmp/.X" + number + "-lock").c_str(), F_OK) != 0)
      return std::string(":").append(number);
  }
}

void stopXvfb(XvfbServer& server, bool hard) {
  if (server.pid > 0) {
    kill(server.pid, hard ? SIGKILL : SIGTERM);
    waitpid(server.pid, nullptr, 0);
  }
  server = XvfbServer{};
}

}  // namespace testsupport
