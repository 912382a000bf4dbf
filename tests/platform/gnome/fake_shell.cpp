// Starting and driving the private bus and the scripted extension stand-in.
#include "fake_shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace gnometest {

using namespace std::chrono_literals;

SessionBus startSessionBus(const std::string& address) {
  SessionBus bus;
  testsupport::ChildOptions options;
  options.args = {"--session", "--nofork", "--print-address=1", "--nopidfile"};
  if (!address.empty()) options.args.push_back("--address=" + address);
  testsupport::RunningChild child = testsupport::startChild("/usr/bin/dbus-daemon", options);
  if (child.pid < 0) return bus;
  std::string printed = lineFrom(child, 5s);
  bus.pid = child.pid;
  bus.child = child;
  if (printed.empty()) {
    stopSessionBus(bus);
    return bus;
  }
  bus.address = printed;
  return bus;
}

void stopSessionBus(SessionBus& bus, bool hard) {
  if (bus.pid > 0) {
    kill(bus.pid, hard ? SIGKILL : SIGTERM);
    waitpid(bus.pid, nullptr, 0);
  }
  for (int fd : {bus.child.stdinFd, bus.child.stdoutFd, bus.child.stderrFd})
    if (fd >= 0) close(fd);
  bus = SessionBus{};
}

std::string lineFrom(testsupport::RunningChild& child, std::chrono::milliseconds timeout) {
  std::string line;
  return testsupport::readLine(child, timeout, &line) ? line : "";
}

std::string fakeShellPath() { return testsupport::toolPath("fake_shell_service"); }

FakeShell startFakeShell(const SessionBus& bus) {
  FakeShell shell;
  testsupport::ChildOptions options;
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address}};
  options.replaceEnvironment = true;
  shell.child = testsupport::startChild(fakeShellPath(), options);
  if (shell.child.pid < 0) return shell;
  shell.ready = lineFrom(shell.child, 5s) == "ready";
  return shell;
}

std::string tell(FakeShell& shell, const std::string& command) {
  std::string line = command + "\n";
  if (write(shell.child.stdinFd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    return "";
  return lineFrom(shell.child, 5s);
}

void stopFakeShell(FakeShell& shell) {
  if (shell.child.pid < 0) return;
  kill(shell.child.pid, SIGCONT);
  testsupport::finishChild(shell.child, 5s);
  shell = FakeShell{};
}

void freeze(FakeShell& shell) { kill(shell.child.pid, SIGSTOP); }

void thaw(FakeShell& shell) { kill(shell.child.pid, SIGCONT); }

std::map<std::string, std::string> waylandSessionEnv(const SessionBus& bus,
                                                     const std::string& display) {
  return {{"WAYLAND_DISPLAY", "wayland-test"},
          {"DBUS_SESSION_BUS_ADDRESS", bus.address},
          {"DISPLAY", display},
          {"PATH", "/usr/bin:/bin"}};
}

}  // namespace gnometest
