// The built grabsentry in a GNOME Wayland session whose extension a scripted stand-in plays: the
// lines its signals make, an extension that goes and comes back, a bus that goes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fake_shell.h"
#include "tests/support/child_process.h"

namespace {

using namespace std::chrono_literals;
using namespace gnometest;

constexpr char kStart[] = "{\"drag\":true}";
constexpr char kEnd[] = "{\"drag\":false}";
// Several ticks, so the sentry surely took what a step sent.
constexpr auto kSettle = 250ms;

std::string nextLine(testsupport::RunningChild& child, std::chrono::milliseconds timeout) {
  return lineFrom(child, timeout);
}

using testsupport::stillRunning;

class SentryOnGnome : public FakeShellTest {
 protected:
  void SetUp() override {
    FakeShellTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(tell(shell, "own"), "ok");
  }
  void TearDown() override {
    if (sentry.pid > 0) testsupport::finishChild(sentry, 5s);
    FakeShellTest::TearDown();
  }
  void startSentry() {
    testsupport::ChildOptions options;
    options.env = waylandSessionEnv(bus);
    options.replaceEnvironment = true;
    sentry = testsupport::startChild(testsupport::toolPath("grabsentry"), options);
  }
  // Each step sent to the shell stand-in, then a pause of a few ticks.
  void steps(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      ASSERT_EQ(tell(shell, line), "ok") << line;
      std::this_thread::sleep_for(kSettle);
    }
  }
  // Quiet exit at end of input, nothing more on its output.
  void expectQuietEnd(const std::string& more = "") {
    testsupport::ChildResult end = testsupport::finishChild(sentry, 5s);
    EXPECT_EQ(end.out, more);
    EXPECT_EQ(end.err, "");
    EXPECT_EQ(end.exitStatus, 0);
  }
  testsupport::RunningChild sentry;
};

struct SignalCase {
  const char* name;
  std::vector<std::string> steps;  // "pointer DOWN COUNT" lines and the like
  std::vector<std::string> lines;
};

TEST_F(SentryOnGnome, TurnsTheExtensionsSignalsIntoLines) {
  const std::vector<SignalCase> cases = {
      {"drag", {"pointer 1 0", "pointer 1 1", "pointer 0 1"}, {kStart, kEnd}},
      {"click", {"pointer 1 0", "pointer 0 0"}, {}},
      {"drag_counted_at_the_drop_too",
       {"pointer 1 0", "pointer 1 1", "pointer 1 2", "pointer 0 2"},
       {kStart, kEnd}},
      {"count_moves_with_the_button_up", {"pointer 0 1", "pointer 1 1", "pointer 0 1"}, {}},
      {"press_and_drag_in_one_tick", {"pointer 1 0\npointer 1 1", "pointer 0 1"}, {kStart, kEnd}},
      // The signals' order tells the sentry that this count came before the press.
      {"count_then_press_in_one_tick", {"pointer 0 1\npointer 1 1", "pointer 0 1"}, {}},
      {"click_then_press_and_drag_in_one_tick",
       {"pointer 1 0\npointer 0 0", "pointer 1 0\npointer 1 1", "pointer 0 1"},
       {kStart, kEnd}},
      {"forged_by_another_connection",
       {"forge-pointer 1 0", "forge-pointer 1 1", "forge-pointer 0 1"},
       {}},
      {"owner_gone_during_a_drag", {"pointer 1 0", "pointer 1 1", "release"}, {kStart, kEnd}},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    stopFakeShell(shell);
    shell = startFakeShell(bus);
    ASSERT_TRUE(shell.ready);
    ASSERT_EQ(tell(shell, "own"), "ok");
    startSentry();
    std::this_thread::sleep_for(kSettle);
    for (const std::string& step : c.steps) {
      // Two lines in one write reach the sentry in one tick.
      std::size_t cut = step.find('\n');
      if (cut == std::string::npos) {
        ASSERT_EQ(tell(shell, step), "ok") << step;
      } else {
        std::string both = step + "\n";
        ASSERT_EQ(write(shell.child.stdinFd, both.data(), both.size()),
                  static_cast<ssize_t>(both.size()));
        ASSERT_EQ(lineFrom(shell.child, 5s), "ok");
        ASSERT_EQ(lineFrom(shell.child, 5s), "ok");
      }
      std::this_thread::sleep_for(kSettle);
    }
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    expectQuietEnd(expected);
  }
}

// An extension of another version (the shell still runs the one it loaded at login after an
// update) keeps the same watch: the sentry reports its drags, only the probe stops asking it.
TEST_F(SentryOnGnome, AnOlderExtensionStillDrivesTheSentry) {
  for (const char* version : {"version 2", "version 4"}) {
    SCOPED_TRACE(version);
    stopFakeShell(shell);
    shell = startFakeShell(bus);
    ASSERT_TRUE(shell.ready);
    ASSERT_EQ(tell(shell, "own"), "ok");
    ASSERT_EQ(tell(shell, version), "ok");
    startSentry();
    std::this_thread::sleep_for(kSettle);
    steps({"pointer 1 0", "pointer 1 1", "pointer 0 1"});
    expectQuietEnd(std::string(kStart) + "\n" + kEnd + "\n");
  }
}

// Disabled and enabled again (or a restarted shell counting from 0): the drag counter of the new
// owner starts a new baseline, so the change of owner moves nothing, and drags are seen again.
TEST_F(SentryOnGnome, FollowsTheExtensionAcrossOwners) {
  steps({"pointer 0 5"});
  startSentry();
  std::this_thread::sleep_for(kSettle);
  steps({"pointer 1 5", "pointer 1 6", "pointer 0 6"});
  EXPECT_EQ(nextLine(sentry, 1s), kStart);
  EXPECT_EQ(nextLine(sentry, 1s), kEnd);

  steps({"release"});
  stopFakeShell(shell);
  shell = startFakeShell(bus);
  ASSERT_TRUE(shell.ready);
  // Held down from before the new owner came, at a count below the old one's.
  steps({"pointer 1 0", "own", "pointer 1 0"});
  steps({"pointer 1 1", "pointer 0 1"});
  EXPECT_EQ(nextLine(sentry, 1s), kStart);
  EXPECT_EQ(nextLine(sentry, 1s), kEnd);
  expectQuietEnd();
}

// Started in the shell before our extension is enabled (an autostarted host, a locked screen):
// the sentry still follows the shell, and reports drags once the extension appears.
TEST_F(SentryOnGnome, StartedBeforeTheExtensionFollowsItOnceEnabled) {
  steps({"release", "own-shell"});
  startSentry();
  std::this_thread::sleep_for(kSettle);
  steps({"own", "pointer 1 0", "pointer 1 1", "pointer 0 1"});
  EXPECT_EQ(nextLine(sentry, 1s), kStart);
  EXPECT_EQ(nextLine(sentry, 1s), kEnd);
  expectQuietEnd();
}

// While nobody touches the mouse the sentry sends nothing: one Watch() at start, no polling.
TEST_F(SentryOnGnome, WatchesOnceAndThenOnlyListens) {
  startSentry();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(tell(shell, "watch-calls"), "1");
  steps({"pointer 1 0", "pointer 1 1", "pointer 0 1"});
  EXPECT_EQ(tell(shell, "watch-calls"), "1");
  expectQuietEnd(std::string(kStart) + "\n" + kEnd + "\n");
}

// Another process flooding the sentry's connection with calls (several times what one read of
// the socket takes in a tick) delays no line by more than a tick: the sentry reads on while the
// socket has data. The bound is generous; a sentry that fell behind would be seconds late.
TEST_F(SentryOnGnome, KeepsUpWithAFloodOfCalls) {
  startSentry();
  std::this_thread::sleep_for(kSettle);
  ASSERT_EQ(tell(shell, "watch-calls"), "1");
  ASSERT_EQ(tell(shell, "flood 300"), "ok");
  std::this_thread::sleep_for(2s);
  for (int drag = 0; drag < 3; ++drag) {
    SCOPED_TRACE(drag);
    const std::string n = std::to_string(drag);
    const std::string next = std::to_string(drag + 1);
    ASSERT_EQ(tell(shell, "pointer 1 " + n), "ok");
    std::this_thread::sleep_for(100ms);
    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(tell(shell, "pointer 1 " + next), "ok");
    EXPECT_EQ(nextLine(sentry, 2s), kStart);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 500ms);
    sent = std::chrono::steady_clock::now();
    ASSERT_EQ(tell(shell, "pointer 0 " + next), "ok");
    EXPECT_EQ(nextLine(sentry, 2s), kEnd);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 500ms);
    std::this_thread::sleep_for(500ms);
  }
  ASSERT_EQ(tell(shell, "flood 0"), "ok");
  expectQuietEnd();
}

// A frozen shell costs the sentry nothing (it only reads what came); end of input still ends it.
TEST_F(SentryOnGnome, FrozenShellLeavesItRunningAndEndable) {
  startSentry();
  std::this_thread::sleep_for(kSettle);
  freeze(shell);
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(stillRunning(sentry));
  auto before = std::chrono::steady_clock::now();
  testsupport::ChildResult end = testsupport::finishChild(sentry, 5s);
  thaw(shell);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  EXPECT_EQ(end.out, "");
  EXPECT_EQ(end.err, "");
  EXPECT_EQ(end.exitStatus, 0);
}

// The bus killed in mid-drag: the end line, quiet; the bus back on the same address with the
// extension: drags reported again after a reconnection, which itself moved nothing.
TEST_F(SentryOnGnome, SurvivesTheBusGoingAway) {
  std::string address = "unix:path=/tmp/gnome-sentry-bus-" + std::to_string(getpid());
  stopFakeShell(shell);
  stopSessionBus(bus);
  bus = startSessionBus(address);
  ASSERT_FALSE(bus.address.empty());
  shell = startFakeShell(bus);
  ASSERT_TRUE(shell.ready);
  steps({"own", "pointer 0 3"});
  startSentry();
  std::this_thread::sleep_for(kSettle);
  steps({"pointer 1 3", "pointer 1 4"});
  EXPECT_EQ(nextLine(sentry, 1s), kStart);

  stopSessionBus(bus, true);
  EXPECT_EQ(nextLine(sentry, 1s), kEnd);
  stopFakeShell(shell);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(stillRunning(sentry));

  unlink(address.substr(std::string("unix:path=").size()).c_str());
  bus = startSessionBus(address);
  ASSERT_FALSE(bus.address.empty());
  shell = startFakeShell(bus);
  ASSERT_TRUE(shell.ready);
  steps({"own", "pointer 1 0"});
  std::this_thread::sleep_for(1500ms);  // the sentry's next attempt, at most a second away
  steps({"pointer 1 0", "pointer 1 1", "pointer 0 1"});
  EXPECT_EQ(nextLine(sentry, 2s), kStart);
  EXPECT_EQ(nextLine(sentry, 1s), kEnd);
  expectQuietEnd();
}

}  // namespace
