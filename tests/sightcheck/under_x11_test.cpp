// The built sightcheck on an X11 desktop (Xvfb), with no display, and with a server that is gone
// or stopped: each line, in time and quietly.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "tests/support/child_process.h"
#include "tests/support/xvfb_server.h"

namespace {

using namespace std::chrono_literals;

testsupport::ChildResult runWith(std::map<std::string, std::string> env,
                                 std::vector<std::string> args = {}) {
  testsupport::ChildOptions options;
  options.args = std::move(args);
  options.env = std::move(env);
  options.env["PATH"] = "/usr/bin:/bin";
  options.replaceEnvironment = true;
  options.timeout = 3s;
  return testsupport::runChild(testsupport::toolPath("sightcheck"), options);
}

std::string lineOf(const std::string& session, const std::string& seen, const std::string& reasons) {
  return "{\"desktop\":\"" + std::string(session == "none" ? "none" : "x11") +
         "\",\"platform\":\"linux\",\"probe\":\"" + seen + "\",\"reasons\":[" + reasons +
         "],\"sentry\":\"" + seen + "\",\"session\":\"" + session + "\"}\n";
}

void expectQuietly(const testsupport::ChildResult& r, const std::string& line) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, line);
}

TEST(SightcheckUnderX11, EveryApplicationAndEveryDrag) {
  testsupport::XvfbServer xvfb = testsupport::startXvfb();
  ASSERT_FALSE(xvfb.display.empty());
  expectQuietly(runWith({{"DISPLAY", xvfb.display}}), lineOf("x11", "all", ""));
  // Stopped: it accepts the socket and never sends its setup.
  kill(xvfb.pid, SIGSTOP);
  expectQuietly(runWith({{"DISPLAY", xvfb.display}}),
                lineOf("x11", "none", "\"x11-display-unreachable\""));
  kill(xvfb.pid, SIGCONT);
  testsupport::stopXvfb(xvfb);
}

TEST(SightcheckUnderX11, AnUnknownCommandIsRefusedQuietly) {
  expectQuietly(runWith({}, {"--help"}),
                "{\"message\":\"usage: sightcheck [status | install-companion]\",\"refused\":"
                "\"unknown-command\"}\n");
  expectQuietly(runWith({}, {"status", "extra"}),
                "{\"message\":\"usage: sightcheck [status | install-companion]\",\"refused\":"
                "\"unknown-command\"}\n");
  expectQuietly(runWith({}, {"status"}), lineOf("none", "none", "\"no-display\""));
}

TEST(SightcheckUnderX11, NoDisplayAndNoWaylandSession) {
  expectQuietly(runWith({}), lineOf("none", "none", "\"no-display\""));
  expectQuietly(runWith({{"DISPLAY", testsupport::unusedDisplay()}}),
                lineOf("x11", "none", "\"x11-display-unreachable\""));
}

}  // namespace
