// The X server killed again and again under the tools, and restarted on the same display: the
// sentry stays quiet, reconnects and reports drags again; every probe run, even one cut short by
// the kill, exits 0 with empty standard error and a valid line. And the server stopped (SIGSTOP)
// rather than killed: its socket stays open and nothing answers, which the tools outlast too.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "stress_support.h"
#include "tests/support/drag_fixture.h"
#include "tests/support/report_json.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kStart[] = "{\"drag\":true}";
constexpr char kEnd[] = "{\"drag\":false}";

// A display number well away from those servers that pick their own take first, so it is still
// free when the server comes back on it.
testsupport::XvfbServer startOnQuietDisplay() {
  for (int i = 0; i < 20; ++i) {
    std::string display = ":";
    display += std::to_string(200 + (getpid() * 13 + i * 37) % 190);
    testsupport::XvfbServer server = testsupport::startXvfbOn(display);
    if (!server.display.empty()) return server;
  }
  return {};
}

// The killed server's display comes back; a moment's retry covers its lock still being released.
testsupport::XvfbServer restartOn(const std::string& display) {
  for (int i = 0; i < 20; ++i) {
    testsupport::XvfbServer server = testsupport::startXvfbOn(display);
    if (!server.display.empty()) return server;
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

// Every line the sentry wrote, kept in order, so the whole run's alternation can be checked.
struct SentryOutput {
  testsupport::RunningChild* sentry;
  std::vector<std::string> lines;

  std::string next(std::chrono::milliseconds timeout) {
    std::string line;
    if (!testsupport::readLine(*sentry, timeout, &line)) return "";
    lines.push_back(line);
    return line;
  }

  // With what came after the last line read, the lines that break the alternation from a start.
  long linesOutOfTurn(const std::string& rest) {
    std::istringstream tail(rest);
    for (std::string line; std::getline(tail, line);) lines.push_back(line);
    long bad = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) bad += lines[i] != (i % 2 == 0 ? kStart : kEnd);
    return bad;
  }
};

// Drags until the sentry reports one, which proves it is connected and subscribed; leaves the
// button up and both lines read.
bool dragUntilReported(testsupport::DragFixture& f, SentryOutput& out,
                       std::chrono::milliseconds within) {
  auto deadline = Clock::now() + within;
  while (Clock::now() < deadline) {
    testsupport::pressButton(f, 1);
    std::this_thread::sleep_for(200ms);  // a few ticks: the press is seen and its count kept
    testsupport::takeDragSelection(f);
    std::string line = out.next(300ms);
    testsupport::releaseButton(f, 1);
    if (line == kStart) return out.next(5s) == kEnd;
    // Not connected yet: whatever it saw of this attempt ends with the release.
    out.next(300ms);
  }
  return false;
}

TEST(LostServer, SentryReconnectsAfterEachKillAndReportsDragsAgain) {
  testsupport::XvfbServer server = startOnQuietDisplay();
  ASSERT_FALSE(server.display.empty()) << "no quiet display for Xvfb";
  const std::string display = server.display;
  testsupport::RunningChild sentry = testsupport::startChild(
      testsupport::toolPath("grabsentry"), stress::asHost({{"DISPLAY", display}}));
  ASSERT_GT(sentry.pid, 0);
  SentryOutput out{&sentry, {}};

  const long cycles = stress::scaled("STRESS_SENTRY_KILLS", 3);
  long reported = 0, downCpuTicks = 0, worstReconnectMs = 0, midDragKills = 0;
  bool alive = true;
  for (long cycle = 0; cycle <= cycles && alive; ++cycle) {
    auto upAt = Clock::now();
    auto fixture = testsupport::openDragFixture(display);
    ASSERT_TRUE(fixture);
    bool dragged = dragUntilReported(*fixture, out, 10s);
    EXPECT_TRUE(dragged) << "no drag reported after start " << cycle;
    reported += dragged;
    long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - upAt).count();
    worstReconnectMs = std::max(worstReconnectMs, ms);
    if (cycle == cycles) break;

    // Every other kill lands in the middle of a drag, with the connection in use.
    if (cycle % 2 == 1) {
      testsupport::pressButton(*fixture, 1);
      std::this_thread::sleep_for(200ms);
      testsupport::takeDragSelection(*fixture);
      midDragKills += out.next(2s) == kStart;
    }
    fixture.reset();
    testsupport::stopXvfb(server, true);
    long before = testsupport::cpuTicks(sentry.pid);
    std::this_thread::sleep_for(1500ms);  // reconnection attempts meet nobody
    downCpuTicks += testsupport::cpuTicks(sentry.pid) - before;
    alive = testsupport::stillRunning(sentry);
    EXPECT_TRUE(alive) << "the sentry died with its display";
    server = restartOn(display);
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not come back on " << display;
  }

  // Whatever came in between, what the host reads ends now, quietly.
  while (!out.next(300ms).empty()) {
  }
  testsupport::ChildResult end = testsupport::finishChild(sentry, 10s);
  testsupport::stopXvfb(server);
  long badLines = out.linesOutOfTurn(end.out);

  stress::reportFigures("sentry_lost_server",
                        {{"kills", cycles},
                         {"kills_mid_drag", midDragKills},
                         {"drags_reported", reported},
                         {"lines", static_cast<long long>(out.lines.size())},
                         {"bad_lines", badLines},
                         {"stderr_bytes", static_cast<long long>(end.err.size())},
                         {"cpu_ticks_while_down", downCpuTicks},
                         {"worst_ms_to_first_drag", worstReconnectMs},
                         {"peak_rss_kib", end.maxRssKib}});
  EXPECT_EQ(reported, cycles + 1);
  EXPECT_EQ(badLines, 0) << "lines do not alternate from a start line";
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.err, "");
  // Waiting for a server is sleeping, not spinning: well under a tenth of the time down.
  EXPECT_LT(downCpuTicks, cycles * 1.5 * sysconf(_SC_CLK_TCK) / 10);
}

TEST(LostServer, ProbeRunsCutShortByTheKillStayQuietAndValid) {
  testsupport::XvfbServer server = startOnQuietDisplay();
  ASSERT_FALSE(server.display.empty()) << "no quiet display for Xvfb";
  const std::string display = server.display;
  const std::map<std::string, std::string> env{{"DISPLAY", display}};
  const std::string probe = testsupport::toolPath("activeprobe");
  const std::string clientPath =
      std::filesystem::canonical(testsupport::toolPath("stress_desktop_client")).string();
  std::mt19937 rng(11);

  const long cycles = stress::scaled("STRESS_PROBE_KILLS", 10);
  long runs = 0, failures = 0, stderrBytes = 0, withApp = 0, cutShort = 0, noServerRuns = 0;
  // What a run may truly say, by when it ran.
  enum class When { kServerUp, kCutByKill, kServerGone };
  auto check = [&](const testsupport::ChildResult& o, When when) {
    ++runs;
    stderrBytes += static_cast<long>(o.err.size());
    std::string why;
    auto report = testsupport::decodeReportOutput(o.out, &why);
    bool ok = o.exitStatus == 0 && o.err.empty() && report.has_value();
    if (ok && when == When::kServerUp) ok = report->path == clientPath && report->shown;
    // The client dies with its server, so it may be gone by the time its path is read, after its
    // window was seen: an empty path with "shown" either way is then the truth.
    if (ok && when == When::kCutByKill) ok = report->path.empty() || report->path == clientPath;
    if (ok && when == When::kServerGone) ok = report->path.empty() && !report->shown;
    if (!ok && ++failures <= 5)
      ADD_FAILURE() << "exit " << o.exitStatus << " signal " << o.signal << " stderr '" << o.err
                    << "' output '" << o.out << "' " << why;
    if (report && !report->path.empty()) ++withApp;
  };

  for (long cycle = 0; cycle < cycles; ++cycle) {
    if (server.display.empty()) server = restartOn(display);
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not come back on " << display;
    // Many windows make each run long enough to be caught in the middle.
    testsupport::RunningChild desktop =
        testsupport::startChild(testsupport::toolPath("stress_desktop_client"),
                                stress::asHost(env, {"steady", "--extra", "400"}));
    std::string ready;
    ASSERT_TRUE(testsupport::readLine(desktop, 10s, &ready)) << "the desktop client did not start";

    auto started = Clock::now();
    check(testsupport::runChild(probe, stress::asHost(env)), When::kServerUp);
    auto fullRun = Clock::now() - started;

    // The next run is cut at a random point of the time a whole run takes.
    testsupport::RunningChild cut = testsupport::startChild(probe, stress::asHost(env));
    auto cutAfter = std::chrono::duration_cast<std::chrono::microseconds>(fullRun) *
                    std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    std::this_thread::sleep_for(cutAfter);
    cutShort += testsupport::stillRunning(cut);
    testsupport::stopXvfb(server, true);
    check(testsupport::finishChild(cut, 20s), When::kCutByKill);

    // With the server gone: the no-application line.
    check(testsupport::runChild(probe, stress::asHost(env)), When::kServerGone);
    ++noServerRuns;
    testsupport::finishChild(desktop, 10s);
  }

  stress::reportFigures("probe_lost_server", {{"kills", cycles},
                                              {"runs", runs},
                                              {"runs_still_going_at_kill", cutShort},
                                              {"runs_without_server", noServerRuns},
                                              {"runs_naming_the_app", withApp},
                                              {"failures", failures},
                                              {"stderr_bytes", stderrBytes}});
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(stderrBytes, 0);
  EXPECT_GT(cutShort, 0) << "no run was caught by a kill";
}

// A stopped server, resumed however the test leaves it.
struct Frozen {
  pid_t pid;
  explicit Frozen(pid_t server) : pid(server) { ::kill(pid, SIGSTOP); }
  ~Frozen() { ::kill(pid, SIGCONT); }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;
};

long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(FrozenServer, ProbeRunsAnswerQuietlyWhenTheServerStopsBeforeOrDuringThem) {
  testsupport::XvfbServer server = testsupport::startXvfb();
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  const std::map<std::string, std::string> env{{"DISPLAY", server.display}};
  const std::string clientPath =
      std::filesystem::canonical(testsupport::toolPath("stress_desktop_client")).string();
  // Many windows make each run long enough to be caught in the middle.
  testsupport::RunningChild desktop =
      testsupport::startChild(testsupport::toolPath("stress_desktop_client"),
                              stress::asHost(env, {"steady", "--extra", "400"}));
  std::string ready;
  ASSERT_TRUE(testsupport::readLine(desktop, 10s, &ready)) << "the desktop client did not start";
  std::mt19937 rng(23);

  const long cycles = stress::scaled("STRESS_PROBE_FREEZES", 4);
  long failures = 0, worstStoppedMs = 0, caught = 0;
  const std::string probe = testsupport::toolPath("activeprobe");
  testsupport::ChildOptions probeOptions = stress::asHost(env);
  probeOptions.timeout = 10s;
  auto check = [&](const testsupport::ChildResult& o, bool stoppedBefore) {
    std::string why;
    auto report = testsupport::decodeReportOutput(o.out, &why);
    bool ok = !o.timedOut && o.exitStatus == 0 && o.err.empty() && report.has_value();
    // Stopped before the run, nothing can be known; stopped during it, what was read before the
    // stop may stand, and a run that never learned the application cannot have tested it.
    if (ok && stoppedBefore) ok = report->path.empty() && !report->shown;
    if (ok && !stoppedBefore)
      ok = report->path == clientPath || (report->path.empty() && !report->shown);
    if (!ok && ++failures <= 5)
      ADD_FAILURE() << (stoppedBefore ? "stopped before: " : "stopped during: ") << "exit "
                    << o.exitStatus << " signal " << o.signal << " timed out " << o.timedOut
                    << " stderr '" << o.err << "' output '" << o.out << "' " << why;
  };

  for (long cycle = 0; cycle < cycles; ++cycle) {
    auto started = Clock::now();
    testsupport::ChildResult whole = testsupport::runChild(probe, probeOptions);
    auto fullRun = Clock::now() - started;
    auto first = testsupport::decodeReportOutput(whole.out, nullptr);
    ASSERT_TRUE(first && first->path == clientPath) << "a running server: '" << whole.out << "'";

    {
      Frozen frozen(server.pid);
      started = Clock::now();
      testsupport::ChildResult o = testsupport::runChild(probe, probeOptions);
      worstStoppedMs = std::max(worstStoppedMs, msSince(started));
      check(o, true);
    }

    testsupport::RunningChild cut = testsupport::startChild(probe, probeOptions);
    auto stopAfter = std::chrono::duration_cast<std::chrono::microseconds>(fullRun) *
                     std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    std::this_thread::sleep_for(stopAfter);
    Frozen frozen(server.pid);
    caught += testsupport::stillRunning(cut);
    check(testsupport::finishChild(cut, 10s), false);
  }

  testsupport::finishChild(desktop, 10s);
  testsupport::stopXvfb(server);
  stress::reportFigures("probe_frozen_server", {{"freezes", cycles * 2},
                                                {"runs_still_going_at_stop", caught},
                                                {"worst_ms_with_server_stopped", worstStoppedMs},
                                                {"failures", failures}});
  EXPECT_EQ(failures, 0);
}

TEST(FrozenServer, SentryEndsADragWhenTheServerStopsAndReportsDragsOnceItResumes) {
  testsupport::XvfbServer server = testsupport::startXvfb();
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  testsupport::RunningChild sentry = testsupport::startChild(
      testsupport::toolPath("grabsentry"), stress::asHost({{"DISPLAY", server.display}}));
  ASSERT_GT(sentry.pid, 0);
  SentryOutput out{&sentry, {}};
  auto fixture = testsupport::openDragFixture(server.display);
  ASSERT_TRUE(fixture);
  ASSERT_TRUE(dragUntilReported(*fixture, out, 10s)) << "no drag reported before the stop";

  testsupport::pressButton(*fixture, 1);
  std::this_thread::sleep_for(200ms);
  testsupport::takeDragSelection(*fixture);
  ASSERT_EQ(out.next(2s), kStart);
  long endMs = 0, resumedMs = 0;
  {
    Frozen frozen(server.pid);
    auto stopped = Clock::now();
    // The button reads up while the server does not answer, so the drag ends.
    EXPECT_EQ(out.next(3s), kEnd) << "no end line while the server was stopped";
    endMs = msSince(stopped);
    std::this_thread::sleep_for(3s - (Clock::now() - stopped));
    EXPECT_EQ(out.next(0ms), "") << "a line while the server was stopped";
  }
  auto resumed = Clock::now();
  testsupport::releaseButton(*fixture, 1);
  EXPECT_TRUE(dragUntilReported(*fixture, out, 10s)) << "no drag reported after the resume";
  resumedMs = msSince(resumed);

  // End of input ends it at once, even with the server stopped again.
  fixture.reset();
  testsupport::ChildResult end;
  {
    Frozen frozen(server.pid);
    end = testsupport::finishChild(sentry, 10s);
  }
  testsupport::stopXvfb(server);
  long badLines = out.linesOutOfTurn(end.out);
  stress::reportFigures("sentry_frozen_server", {{"ms_to_end_line", endMs},
                                                 {"ms_to_drag_after_resume", resumedMs},
                                                 {"bad_lines", badLines}});
  EXPECT_EQ(badLines, 0) << "lines do not alternate from a start line";
  EXPECT_FALSE(end.timedOut);
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_EQ(end.err, "");
}

// A server that answers late (a busy Xwayland: a pause well under a second) is not a lost one:
// the drag taken while it was slow is reported, and a drag under way is not cut short.
struct SlowServerCase {
  const char* name;
  bool takenBeforeThePause;  // the drag already reported when the server pauses
};
void PrintTo(const SlowServerCase& c, std::ostream* os) { *os << c.name; }

class SlowServer : public testing::TestWithParam<SlowServerCase> {};

TEST_P(SlowServer, DragIsReportedWholeAcrossAPause) {
  testsupport::XvfbServer server = testsupport::startXvfb();
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  testsupport::RunningChild sentry = testsupport::startChild(
      testsupport::toolPath("grabsentry"), stress::asHost({{"DISPLAY", server.display}}));
  ASSERT_GT(sentry.pid, 0);
  SentryOutput out{&sentry, {}};
  auto fixture = testsupport::openDragFixture(server.display);
  ASSERT_TRUE(fixture);
  ASSERT_TRUE(dragUntilReported(*fixture, out, 10s)) << "no drag reported before the pause";

  testsupport::pressButton(*fixture, 1);
  std::this_thread::sleep_for(300ms);  // the press seen on a few ticks
  if (GetParam().takenBeforeThePause) {
    testsupport::takeDragSelection(*fixture);
    ASSERT_EQ(out.next(2s), kStart);
  }
  {
    Frozen frozen(server.pid);
    std::this_thread::sleep_for(400ms);  // eight ticks unanswered
  }
  if (!GetParam().takenBeforeThePause) {
    testsupport::takeDragSelection(*fixture);
    EXPECT_EQ(out.next(2s), kStart) << "the drag taken as the server resumed went unseen";
  } else {
    EXPECT_EQ(out.next(500ms), "") << "a line for a drag still under way";
  }
  testsupport::releaseButton(*fixture, 1);
  EXPECT_EQ(out.next(2s), kEnd);

  fixture.reset();
  testsupport::ChildResult end = testsupport::finishChild(sentry, 10s);
  testsupport::stopXvfb(server);
  EXPECT_EQ(out.linesOutOfTurn(end.out), 0) << "lines do not alternate from a start line";
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_EQ(end.err, "");
}

INSTANTIATE_TEST_SUITE_P(Pause, SlowServer,
                         testing::Values(SlowServerCase{"before_the_drag_is_taken", false},
                                         SlowServerCase{"during_a_reported_drag", true}),
                         [](const testing::TestParamInfo<SlowServerCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
