// The real grabsentry on a private Xvfb: XTest plays the mouse, a fixture client the drag source.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/drag_fixture.h"
#include "tests/support/xvfb_server.h"

namespace {

using namespace std::chrono_literals;
using testsupport::RunningChild;
using testsupport::XvfbServer;

constexpr char kStart[] = "{\"drag\":true}";
constexpr char kEnd[] = "{\"drag\":false}";
// Several ticks, so the sentry surely samples the state a step leaves behind.
constexpr auto kSettle = 250ms;

// Xvfb with extra arguments, on a given display or one it picks itself.
XvfbServer startServer(const std::vector<std::string>& extra, const std::string& display = "") {
  return testsupport::startXvfb({.display = display, .screen = "640x480x24", .extraArgs = extra});
}

// A server on a display far above those that servers picking their own number take first, so
// that the number is still free when the test restarts the server on it.
XvfbServer startServerOnQuietDisplay() {
  for (int i = 0; i < 20; ++i) {
    std::string display = ":";
    display += std::to_string(400 + (getpid() * 7 + i * 31) % 500);
    XvfbServer server = startServer({}, display);
    if (!server.display.empty()) return server;
  }
  return {};
}

RunningChild startSentry(const std::string& display) {
  testsupport::ChildOptions options;
  options.env = {{"DISPLAY", display}, {"PATH", "/usr/bin:/bin"}};
  options.replaceEnvironment = true;
  return testsupport::startChild(testsupport::toolPath("grabsentry"), options);
}

// The next whole line, or "" when none came in time.
std::string nextLine(RunningChild& child, std::chrono::milliseconds timeout) {
  std::string line;
  return testsupport::readLine(child, timeout, &line) ? line : "";
}

// Drags until the sentry reports one: proves it is connected and subscribed, whenever that
// happened. Leaves the button up and both lines read.
bool dragUntilReported(testsupport::DragFixture& f, RunningChild& child) {
  testsupport::pressButton(f, 1);
  std::this_thread::sleep_for(kSettle);
  bool started = false;
  for (int i = 0; i < 50 && !started; ++i) {
    testsupport::takeDragSelection(f);
    started = nextLine(child, 200ms) == kStart;
  }
  testsupport::releaseButton(f, 1);
  return started && nextLine(child, 5s) == kEnd;
}

// ---- What the user does, and what the host reads ----

struct Scenario {
  const char* name;
  // P/R press/release button 1, S/s press/release button 3, T takes the drag selection,
  // N drops it (owner None), W waits past the sentry's recheck of an idle mouse, so that it
  // sleeps rather than ticks. Every step is followed by a pause of a few ticks.
  const char* steps;
  std::vector<std::string> lines;
  std::vector<std::string> serverArgs = {};
};

// Without the generic event extension announced, the sentry does not count on button events and
// asks the server on every tick; without XFixes no takeover is ever seen.
const std::vector<std::string> kNoButtonEvents = {"-extension", "Generic Event Extension"};
const std::vector<std::string> kNoXFixes = {"-extension", "XFIXES"};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class UserActions : public testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    server = startServer(GetParam().serverArgs);
    ASSERT_FALSE(server.display.empty());
    fixture = testsupport::openDragFixture(server.display);
    ASSERT_TRUE(fixture);
  }
  void TearDown() override {
    fixture.reset();
    testsupport::stopXvfb(server);
  }
  XvfbServer server;
  testsupport::DragFixturePtr fixture;
};

TEST_P(UserActions, WriteExactlyTheExpectedLines) {
  RunningChild child = startSentry(server.display);
  if (GetParam().serverArgs == kNoXFixes)
    std::this_thread::sleep_for(1s);  // nothing to wait for: no drag can ever be reported
  else
    ASSERT_TRUE(dragUntilReported(*fixture, child)) << "the sentry never reported a drag";

  for (const char* step = GetParam().steps; *step; ++step) {
    switch (*step) {
      case 'P': testsupport::pressButton(*fixture, 1); break;
      case 'R': testsupport::releaseButton(*fixture, 1); break;
      case 'S': testsupport::pressButton(*fixture, 3); break;
      case 's': testsupport::releaseButton(*fixture, 3); break;
      case 'T': testsupport::takeDragSelection(*fixture); break;
      case 'N': testsupport::dropDragSelection(*fixture); break;
      case 'W': std::this_thread::sleep_for(2500ms); break;
    }
    std::this_thread::sleep_for(kSettle);
  }

  testsupport::ChildResult r = testsupport::finishChild(child, 10s);
  std::string expected;
  for (const std::string& line : GetParam().lines) expected += line + "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, UserActions,
    testing::Values(
        Scenario{"DragStartsAndEnds", "PTR", {kStart, kEnd}},
        Scenario{"PlainClickWritesNothing", "PR", {}},
        Scenario{"TakeoverWithButtonUpStartsNothing", "TPR", {}},
        Scenario{"SelectionReleasedIsNoWrite", "PNR", {}},
        Scenario{"SecondaryButtonAloneWritesNothing", "STs", {}},
        Scenario{"ReleasingPrimaryEndsDragWhileSecondaryHeld", "PTSRs", {kStart, kEnd}},
        Scenario{"TakeoversDuringADragChangeNothing", "PTTTR", {kStart, kEnd}},
        Scenario{"ButtonHeldEndsWithTheStartLine", "PT", {kStart}},
        Scenario{"PressAfterALongIdleIsSeen", "WPTR", {kStart, kEnd}},
        Scenario{"DragsBetweenLongIdlesAreSeen", "WPTRPRWPTR", {kStart, kEnd, kStart, kEnd}},
        Scenario{"TakeoverWhileIdleStartsNothingLater", "TWPR", {}},
        Scenario{"SecondaryHeldThroughAnIdleThenPrimaryDrag", "SWPTRs", {kStart, kEnd}},
        Scenario{"AskingEveryTickDragStartsAndEnds", "PTR", {kStart, kEnd}, kNoButtonEvents},
        Scenario{"AskingEveryTickPlainClickWritesNothing", "PR", {}, kNoButtonEvents},
        Scenario{"NoXFixesNoDragIsEverSeen", "PTRPTR", {}, kNoXFixes}),
    [](const testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

// ---- Quick steps: a drag taken within a tick of its press, and what must stay silent ----

struct TimedStep {
  char action;  // as in UserActions, and C takes the clipboard (a selection not the drag's)
  int pauseMs;  // after the step
};

struct QuickCase {
  const char* name;
  std::vector<TimedStep> steps;
  std::vector<std::string> lines;  // for each round
  std::vector<std::string> serverArgs = {};
};

void PrintTo(const QuickCase& c, std::ostream* os) { *os << c.name; }

class QuickSteps : public testing::TestWithParam<QuickCase> {};

void perform(testsupport::DragFixture& f, char action) {
  switch (action) {
    case 'P': testsupport::pressButton(f, 1); break;
    case 'R': testsupport::releaseButton(f, 1); break;
    case 'T': testsupport::takeDragSelection(f); break;
    case 'C': testsupport::takeClipboard(f); break;
  }
}

// Rounds of the steps, each begun a few ms later in the sentry's tick than the one before, so
// the press falls at every phase of the 50 ms tick.
constexpr int kRounds = 10;
constexpr int kPhaseStepMs = 5;

TEST_P(QuickSteps, WriteTheRoundsLinesAtEveryPhaseOfTheTick) {
  const QuickCase& c = GetParam();
  XvfbServer server = startServer(c.serverArgs);
  ASSERT_FALSE(server.display.empty());
  auto fixture = testsupport::openDragFixture(server.display);
  ASSERT_TRUE(fixture);
  RunningChild child = startSentry(server.display);
  ASSERT_TRUE(dragUntilReported(*fixture, child)) << "the sentry never reported a drag";

  std::string expected;
  for (int round = 0; round < kRounds; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettle) +
                                std::chrono::milliseconds(round * kPhaseStepMs));
    for (const TimedStep& step : c.steps) {
      perform(*fixture, step.action);
      std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
    }
    for (const std::string& line : c.lines) expected += line + "\n";
  }
  std::this_thread::sleep_for(kSettle);

  testsupport::ChildResult r = testsupport::finishChild(child, 10s);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
  fixture.reset();
  testsupport::stopXvfb(server);
}

QuickCase quickDrag(const char* name, int delayMs, std::vector<std::string> serverArgs = {}) {
  return {name, {{'P', delayMs}, {'T', 150}, {'R', 100}}, {kStart, kEnd}, serverArgs};
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, QuickSteps,
    testing::Values(
        quickDrag("DragTaken5msIntoThePress", 5), quickDrag("DragTaken10msIntoThePress", 10),
        quickDrag("DragTaken20msIntoThePress", 20), quickDrag("DragTaken30msIntoThePress", 30),
        quickDrag("DragTaken45msIntoThePress", 45),
        // Without button events the count on the last tick with the button up stands for it.
        quickDrag("AskingEveryTickDragTaken5msIntoThePress", 5, kNoButtonEvents),
        quickDrag("AskingEveryTickDragTaken30msIntoThePress", 30, kNoButtonEvents),
        QuickCase{"TakeoverSixtyMsBeforeAClick", {{'T', 60}, {'P', 30}, {'R', 100}}, {}},
        QuickCase{"TakeoverAHundredMsBeforeAClick", {{'T', 100}, {'P', 30}, {'R', 100}}, {}},
        // The server's order of events tells that this takeover came before the press.
        QuickCase{"TakeoverJustBeforeAHeldPress", {{'T', 3}, {'P', 200}, {'R', 100}}, {}},
        QuickCase{"QuickClick", {{'P', 10}, {'R', 100}}, {}},
        QuickCase{"OtherSelectionTakenDuringAPress", {{'P', 10}, {'C', 150}, {'R', 100}}, {}},
        QuickCase{"AskingEveryTickTakeoverSixtyMsBeforeAClick",
                  {{'T', 60}, {'P', 30}, {'R', 100}},
                  {},
                  kNoButtonEvents}),
    [](const testing::TestParamInfo<QuickCase>& i) { return std::string(i.param.name); });

// A drag already under way when the sentry starts: nothing at its release, and the next is whole.
TEST(DragUnderWayAtStart, WritesNothingAtItsRelease) {
  XvfbServer server = startServer({});
  ASSERT_FALSE(server.display.empty());
  auto fixture = testsupport::openDragFixture(server.display);
  ASSERT_TRUE(fixture);
  testsupport::pressButton(*fixture, 1);
  testsupport::takeDragSelection(*fixture);
  RunningChild child = startSentry(server.display);
  std::this_thread::sleep_for(500ms);
  testsupport::releaseButton(*fixture, 1);
  EXPECT_EQ(nextLine(child, 500ms), "");
  EXPECT_TRUE(dragUntilReported(*fixture, child));

  testsupport::ChildResult r = testsupport::finishChild(child, 10s);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
  fixture.reset();
  testsupport::stopXvfb(server);
}

// ---- An idle mouse ----

// Times the main thread gave up the processor of its own accord: each sleep between ticks is one.
long voluntarySwitches(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  long switches = -1;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &switches) == 1) break;
  std::fclose(f);
  return switches;
}

struct IdleCase {
  const char* name;
  std::vector<std::string> serverArgs;
  bool sleeps;
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

class IdleMouse : public testing::TestWithParam<IdleCase> {};

// 20 ticks a second would wake the main thread 60 times in 3 seconds; asleep until a button event
// or the recheck every two seconds, it wakes a handful of times. Without button events to go by, it
// must keep asking on every tick.
TEST_P(IdleMouse, SentrySleepsOnlyWhenButtonEventsWouldWakeIt) {
  XvfbServer server = startServer(GetParam().serverArgs);
  ASSERT_FALSE(server.display.empty());
  auto fixture = testsupport::openDragFixture(server.display);
  ASSERT_TRUE(fixture);
  RunningChild child = startSentry(server.display);
  ASSERT_TRUE(dragUntilReported(*fixture, child)) << "the sentry never reported a drag";
  std::this_thread::sleep_for(2500ms);  // past the recheck that follows the drag

  long before = voluntarySwitches(child.pid);
  std::this_thread::sleep_for(3s);
  long woken = voluntarySwitches(child.pid) - before;
  ASSERT_GE(before, 0);
  if (GetParam().sleeps)
    EXPECT_LT(woken, 15) << "the sentry ticked while nothing happened";
  else
    EXPECT_GT(woken, 45) << "the sentry slept without button events to wake it";

  // Asleep or not, a drag is still reported whole.
  EXPECT_TRUE(dragUntilReported(*fixture, child));
  testsupport::ChildResult r = testsupport::finishChild(child, 10s);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
  fixture.reset();
  testsupport::stopXvfb(server);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, IdleMouse,
    testing::Values(IdleCase{"WithButtonEvents", {}, true},
                    IdleCase{"WithoutButtonEvents", kNoButtonEvents, false}),
    [](const testing::TestParamInfo<IdleCase>& i) { return std::string(i.param.name); });

// ---- No server to talk to ----

struct Unreachable {
  const char* name;
  // Builds the environment for the sentry; may start a server that the case keeps in server.
  std::map<std::string, std::string> (*prepare)(XvfbServer& server);
};

std::map<std::string, std::string> noDisplayVariable(XvfbServer& /*server*/) {
  return {{"DISPLAY", ""}, {"PATH", "/usr/bin:/bin"}};
}

std::map<std::string, std::string> nobodyOnDisplay(XvfbServer& /*server*/) {
  return {{"DISPLAY", testsupport::unusedDisplay()}};
}

// A server that requires a cookie the sentry does not have: libxcb writes the refusal's reason
// to descriptor 2 itself.
std::map<std::string, std::string> refusingServer(XvfbServer& server) {
  char path[] = "/tmp/sentry-auth-XXXXXX";
  int fd = mkstemp(path);
  // One Xauthority entry: family Wild, empty address and number, a 16-byte MIT cookie.
  const std::string name = "MIT-MAGIC-COOKIE-1";
  std::string entry{'\xff', '\xff', 0, 0, 0, 0, 0, static_cast<char>(name.size())};
  entry += name;
  entry += std::string{0, 16};
  entry += "0123456789abcdef";
  if (write(fd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size())) entry.clear();
  close(fd);
  server = startServer({"-auth", path});
  return {{"DISPLAY", server.display}, {"XAUTHORITY", "/nonexistent"}, {"HOME", "/nonexistent"}};
}

void PrintTo(const Unreachable& u, std::ostream* os) { *os << u.name; }

class NoServer : public testing::TestWithParam<Unreachable> {};

TEST_P(NoServer, QuietUntilEndOfInput) {
  XvfbServer server;
  testsupport::ChildOptions options;
  options.env = GetParam().prepare(server);
  options.replaceEnvironment = true;
  RunningChild child = testsupport::startChild(testsupport::toolPath("grabsentry"), options);
  // Long enough for reconnection attempts after the first.
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(testsupport::stillRunning(child));
  testsupport::ChildResult r = testsupport::finishChild(child, 10s);
  testsupport::stopXvfb(server);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Display, NoServer,
                         testing::Values(Unreachable{"NoDisplayVariable", noDisplayVariable},
                                         Unreachable{"NobodyOnDisplay", nobodyOnDisplay},
                                         Unreachable{"RefusingServer", refusingServer}),
                         [](const testing::TestParamInfo<Unreachable>& i) {
                           return std::string(i.param.name);
                         });

// ---- The server killed under a running sentry, then back on the same display ----

TEST(ServerLost, DragEndsQuietlyAndResumesWhenTheServerReturns) {
  XvfbServer server = startServerOnQuietDisplay();
  ASSERT_FALSE(server.display.empty());
  std::string display = server.display;
  auto fixture = testsupport::openDragFixture(display);
  ASSERT_TRUE(fixture);
  RunningChild child = startSentry(display);
  ASSERT_TRUE(dragUntilReported(*fixture, child));

  testsupport::pressButton(*fixture, 1);
  std::this_thread::sleep_for(kSettle);
  testsupport::takeDragSelection(*fixture);
  EXPECT_EQ(nextLine(child, 5s), kStart);

  fixture.reset();
  testsupport::stopXvfb(server, true);
  // With no server the mouse reads as up: the drag in progress gets its end line.
  EXPECT_EQ(nextLine(child, 5s), kEnd);
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(testsupport::stillRunning(child)) << "the sentry died with its display";

  server = startServer({}, display);
  ASSERT_EQ(server.display, display);
  fixture = testsupport::openDragFixture(display);
  ASSERT_TRUE(fixture);
  // The button held while the sentry reconnects: the reconnection itself starts nothing.
  testsupport::pressButton(*fixture, 1);
  std::this_thread::sleep_for(1500ms);
  testsupport::releaseButton(*fixture, 1);
  EXPECT_EQ(nextLine(child, 500ms), "");
  EXPECT_TRUE(dragUntilReported(*fixture, child)) << "no drag reported after the server returned";

  testsupport::ChildResult r = testsupport::finishChild(child, 10s);
  fixture.reset();
  testsupport::stopXvfb(server);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
}

}  // namespace
