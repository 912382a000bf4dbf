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
  bool timedOut = false;
  std::string printed = testsupport::readLine(child, 5s, &timedOut);
  bus.pid = child.pid;
  bus.child = child;
  if (timedOut || printed.empty()) {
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

std::string fakeShellPath() { return testsupport::toolPath("fake_shell_service"); }

FakeShell startFakeShell(const SessionBus& bus) {
  FakeShell shell;
  testsupport::ChildOptions options;
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address}};
  shell.child = testsupport::startChild(fakeShellPath(), options);
  if (shell.child.pid < 0) return shell;
  bool timedOut = false;
  shell.ready = testsupport::readLine(shell.child, 5s, &timedOut) == "ready";
  return shell;
}

std::string tell(FakeShell& shell, const std::string& command) {
  std::string line = command + "\n";
  if (write(shell.child.stdinFd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    return "";
  bool timedOut = false;
  return testsupport::readLine(shell.child, 5s, &timedOut);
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
