// Starting and driving the private bus and a scripted stand-in on it.
#include "tests/support/private_bus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

using namespace std::chrono_literals;

SessionBus startSessionBus(const std::string& address) {
  SessionBus bus;
  ChildOptions options;
  options.args = {"--session", "--nofork", "--print-address=1", "--nopidfile"};
  if (!address.empty()) options.args.push_back("--address=" + address);
  RunningChild child = startChild("/usr/bin/dbus-daemon", options);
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

std::string lineFrom(RunningChild& child, std::chrono::milliseconds timeout) {
  std::string line;
  return readLine(child, timeout, &line) ? line : "";
}

ScriptedPeer startScriptedPeer(const std::string& program, const SessionBus& bus) {
  ScriptedPeer peer;
  ChildOptions options;
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address}};
  options.replaceEnvironment = true;
  peer.child = startChild(program, options);
  if (peer.child.pid < 0) return peer;
  peer.ready = lineFrom(peer.child, 5s) == "ready";
  return peer;
}

std::string tell(ScriptedPeer& peer, const std::string& command) {
  std::string line = command + "\n";
  if (write(peer.child.stdinFd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    return "";
  return lineFrom(peer.child, 5s);
}

void stopScriptedPeer(ScriptedPeer& peer) {
  if (peer.child.pid < 0) return;
  kill(peer.child.pid, SIGCONT);
  finishChild(peer.child, 5s);
  peer = ScriptedPeer{};
}

void freeze(ScriptedPeer& peer) { kill(peer.child.pid, SIGSTOP); }

void thaw(ScriptedPeer& peer) { kill(peer.child.pid, SIGCONT); }

}  // namespace testsupport
