// The built tools in a Wayland session whose session bus is broken in the ways a real daemon
// never shows: a socket that never accepts, one that accepts and never answers (each with a
// stopped X server behind DISPLAY as well), and a bus that answers with names that are no names,
// with the wrong types or with noise. The probe prints the default line in time and the sentry
// ends at the end of its input; libdbus never gets to write to standard error.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/xvfb_server.h"

namespace {

using namespace std::chrono_literals;

const std::string kNothing = "{\"path\":\"\",\"shown\":false}\n";
// The tools bound themselves to about a second; this only tells a bound from a hang, with room
// for the sanitizers on a loaded machine.
constexpr auto kHang = 3s;

class BrokenBus : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("broken-bus." + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    if (bus.pid > 0) testsupport::killChild(bus);
    if (xvfb.pid > 0) {
      kill(xvfb.pid, SIGCONT);
      testsupport::stopXvfb(xvfb);
    }
    std::filesystem::remove_all(dir);
  }
  void startBus(const std::string& mode) {
    testsupport::ChildOptions options;
    options.args = {(dir / "bus").string(), mode};
    bus = testsupport::startChild(testsupport::toolPath("scripted_bus"), options);
    std::string line;
    ASSERT_TRUE(testsupport::readLine(bus, 5s, &line));
    ASSERT_EQ(line, "ready");
  }
  void stopXServer() {
    xvfb = testsupport::startXvfb();
    ASSERT_FALSE(xvfb.display.empty());
    kill(xvfb.pid, SIGSTOP);
  }
  std::map<std::string, std::string> env() const {
    return {{"WAYLAND_DISPLAY", "wayland-test"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "bus").string()},
            {"XDG_RUNTIME_DIR", dir.string()},
            {"DISPLAY", xvfb.display}};
  }
  void expectDefaultLineInTime() {
    testsupport::ChildOptions options;
    options.env = env();
    options.replaceEnvironment = true;
    options.timeout = kHang;
    testsupport::ChildResult r =
        testsupport::runChild(testsupport::toolPath("activeprobe"), options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, kNothing);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
  }
  // Its input closed shortly after its start: it ends at once, whatever it still waits for.
  void expectSentryEndsAtEndOfInput() {
    testsupport::ChildOptions options;
    options.env = env();
    options.replaceEnvironment = true;
    testsupport::RunningChild sentry =
        testsupport::startChild(testsupport::toolPath("grabsentry"), options);
    ASSERT_GT(sentry.pid, 0);
    std::this_thread::sleep_for(100ms);
    testsupport::ChildResult r = testsupport::finishChild(sentry, kHang);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
  }
  std::filesystem::path dir;
  testsupport::RunningChild bus;
  testsupport::XvfbServer xvfb;
};

TEST_F(BrokenBus, ASocketThatNeverAcceptsWithAStoppedXServer) {
  startBus("never-accepts");
  stopXServer();
  expectDefaultLineInTime();
  expectSentryEndsAtEndOfInput();
}

TEST_F(BrokenBus, ABusThatAcceptsAndNeverAnswersWithAStoppedXServer) {
  startBus("never-answers");
  stopXServer();
  expectDefaultLineInTime();
  expectSentryEndsAtEndOfInput();
}

// No X server at all: only the bus's answers could name an application, and none may.
TEST_F(BrokenBus, HostileAnswersGiveTheDefaultLineQuietly) {
  for (const char* mode : {"invalid-owner", "wrong-types", "noise"}) {
    SCOPED_TRACE(mode);
    startBus(mode);
    expectDefaultLineInTime();
    expectSentryEndsAtEndOfInput();
    testsupport::killChild(bus);
  }
}

}  // namespace
