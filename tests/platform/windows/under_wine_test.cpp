// Both tools built for Windows, under Wine on a private Xvfb, against desktop_client: the probe's
// line for each kind of window, the sentry's lines for OLE drags played through SendInput.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/report_json.h"
#include "wine_session.h"

namespace {

using namespace std::chrono_literals;
using testsupport::RunningChild;
using windowstest::startUnderWine;

constexpr char kStart[] = "{\"drag\":true}";
constexpr char kEnd[] = "{\"drag\":false}";
// Wine's programs start in a fraction of a second once the prefix exists; a loaded machine may
// take longer.
constexpr auto kStartup = 30s;
// The sentry's first ticks run before a drag is played.
constexpr auto kSentryStartup = 1500ms;
// Longer than any drag desktop_client plays, with the answer's wait.
constexpr auto kCommand = 10s;
// Ticks enough for a line that would come.
constexpr auto kQuiet = 600ms;

class WineEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    std::string why;
    if (!windowstest::openWineSession(&why)) FAIL() << why;
  }
  void TearDown() override { windowstest::closeWineSession(); }
};

// The next whole line, or "" when none came in time.
std::string nextLine(RunningChild& child, std::chrono::milliseconds timeout) {
  std::string line;
  return testsupport::readLine(child, timeout, &line) ? line : "";
}

bool send(RunningChild& child, std::string_view command) {
  std::string line(command);
  line += '\n';
  return write(child.stdinFd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

struct KindCase {
  const char* kind;
  bool shown;
};

class ProbeUnderWine : public testing::TestWithParam<KindCase> {};

// A tiny window of desktop_client is in front; the window of the kind is beside it.
TEST_P(ProbeUnderWine, SeesTheKindOfWindow) {
  RunningChild client = startUnderWine("desktop_client", {"window", GetParam().kind});
  ASSERT_EQ(nextLine(client, kStartup), "ready");
  RunningChild running = startUnderWine("activeprobe");
  testsupport::ChildResult probe = testsupport::finishChild(running, kStartup);
  testsupport::finishChild(client, 10s);
  EXPECT_EQ(probe.exitStatus, 0);
  EXPECT_EQ(probe.err, "");
  std::string why;
  auto report = testsupport::decodeReportOutput(probe.out, &why);
  ASSERT_TRUE(report) << why << ": " << probe.out;
  EXPECT_EQ(report->path, windowstest::windowsPathOf("desktop_client"));
  EXPECT_EQ(report->shown, GetParam().shown);
}

// Cloaked windows are left to the hosted runner: Wine's compositor calls are stubs. For the same
// reason a thin framed window is as wide as its window rectangle here (72, shown), while Windows'
// compositor leaves out its invisible borders (58 at most, not shown).
INSTANTIATE_TEST_SUITE_P(
    EveryKind, ProbeUnderWine,
    testing::Values(KindCase{"none", false}, KindCase{"normal", true}, KindCase{"popup", true},
                    KindCase{"dialog", true}, KindCase{"small", false}, KindCase{"thin", true},
                    KindCase{"tool", false}, KindCase{"topmost", false},
                    KindCase{"noactivate", false}, KindCase{"alpha0", false},
                    KindCase{"alpha128", true}, KindCase{"minimized", false},
                    KindCase{"hidden", false}, KindCase{"tooltip", false}, KindCase{"menu", false}),
    [](const testing::TestParamInfo<KindCase>& param) { return std::string(param.param.kind); });

TEST(ProbeUnderWineShell, TheShellsDesktopInFrontIsNoApplication) {
  RunningChild client = startUnderWine("desktop_client", {"window", "shell"});
  ASSERT_EQ(nextLine(client, kStartup), "ready");
  RunningChild probe = startUnderWine("activeprobe");
  testsupport::ChildResult result = testsupport::finishChild(probe, kStartup);
  testsupport::finishChild(client, 10s);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, testsupport::reportLineFor("", false));
}

// Standard input already ended at the start, as a pipe or as an empty file: the sentry ends at
// once, silently, with status 0.
TEST(SentryUnderWineInput, EndsAtOnceWhenItsInputHasEnded) {
  for (auto input :
       {testsupport::ChildInput::pipeClosedBeforeStart, testsupport::ChildInput::emptyFile}) {
    testsupport::ChildOptions options = windowstest::wineOptions("grabsentry");
    options.inputKind = input;
    RunningChild sentry = testsupport::startChild(windowstest::wine64Program(), options);
    testsupport::ChildResult result = testsupport::finishChild(sentry, kStartup);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

// sightcheck: Windows tells both tools everything, and there is nothing to install.
TEST(SightcheckUnderWine, SeesEverythingAndInstallsNothing) {
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{},
       R"({"desktop":"windows","platform":"windows","probe":"all","reasons":[],"sentry":"all",)"
       R"("session":"windows"})"},
      {{"install-companion"},
       R"({"installed":false,"message":"Windows needs no companion: the tools see everything as )"
       R"(they are.","refused":"nothing-to-install"})"},
  };
  for (const auto& c : cases) {
    RunningChild sightcheck = startUnderWine("sightcheck", c.args);
    testsupport::ChildResult result = testsupport::finishChild(sightcheck, kStartup);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, std::string(c.line) + "\n");
  }
}

// desktop_client's drag sources and target, and a sentry started after them.
class SentryUnderWine : public testing::Test {
 protected:
  void SetUp() override {
    client = startUnderWine("desktop_client", {"drags"});
    ASSERT_EQ(nextLine(client, kStartup), "ready");
  }
  void TearDown() override {
    if (sentry.pid > 0) testsupport::killChild(sentry);
    testsupport::finishChild(client, 10s);
  }

  void startSentry() {
    sentry = startUnderWine("grabsentry");
    std::this_thread::sleep_for(kSentryStartup);
  }

  // The client's answer to a command: "done N" with the drops so far, or what came instead.
  std::string run(std::string_view command) {
    if (!send(client, command)) return "not sent";
    return nextLine(client, kCommand);
  }

  // The sentry's output once its input ends: it must end by itself, silently, with status 0.
  std::string finishSentry() {
    testsupport::ChildResult result = testsupport::finishChild(sentry, kStartup);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    return result.out;
  }

  RunningChild client;
  RunningChild sentry;
};

TEST_F(SentryUnderWine, ADragGivesItsStartThenItsEnd) {
  startSentry();
  EXPECT_EQ(run("drag"), "done 1");  // the drop shows the drag was OLE's
  EXPECT_EQ(nextLine(sentry, kQuiet), kStart);
  EXPECT_EQ(nextLine(sentry, kQuiet), kEnd);
  EXPECT_EQ(finishSentry(), "");
}

// OLE's loop holds the mouse before the sentry's first tick of the press: the count read while the
// button was last up stands for the press's.
TEST_F(SentryUnderWine, ADragUnderWayAtThePresssFirstTickIsSeen) {
  startSentry();
  EXPECT_EQ(run("quickdrag"), "done 1");
  EXPECT_EQ(nextLine(sentry, kQuiet), kStart);
  EXPECT_EQ(nextLine(sentry, kQuiet), kEnd);
  EXPECT_EQ(finishSentry(), "");
}

TEST_F(SentryUnderWine, AClickGivesNothing) {
  startSentry();
  EXPECT_EQ(run("click"), "done 0");
  EXPECT_EQ(finishSentry(), "");
}

// The foreground thread's capture never shows this drag: the press's thread does.
TEST_F(SentryUnderWine, ADragFromAWindowNotInFrontIsSeen) {
  startSentry();
  EXPECT_EQ(run("dragback").rfind("done ", 0), 0U);
  EXPECT_EQ(nextLine(sentry, kQuiet), kStart);
  EXPECT_EQ(nextLine(sentry, kQuiet), kEnd);
  EXPECT_EQ(finishSentry(), "");
}

// The start line is read while the button is still down: each line reaches the host when printed.
TEST_F(SentryUnderWine, EndOfInputMidDragEndsItQuietly) {
  startSentry();
  ASSERT_TRUE(send(client, "hold"));
  ASSERT_EQ(nextLine(client, kCommand), "held");
  EXPECT_EQ(nextLine(sentry, kCommand), kStart);
  EXPECT_EQ(finishSentry(), "");
  EXPECT_EQ(run("release"), "done 1");
}

// With the buttons swapped the primary button is the physical right one: its drag is one, the
// physical left one's is not, though OLE runs both. Wine reads the setting once per process, so
// the sentry starts after the swap.
TEST_F(SentryUnderWine, WithSwappedButtonsOnlyThePrimaryButtonDrags) {
  ASSERT_EQ(run("swap"), "done 0");
  startSentry();
  EXPECT_EQ(run("drag"), "done 1");
  EXPECT_EQ(nextLine(sentry, kQuiet), "");
  EXPECT_EQ(run("rdrag"), "done 2");
  EXPECT_EQ(nextLine(sentry, kQuiet), kStart);
  EXPECT_EQ(nextLine(sentry, kQuiet), kEnd);
  EXPECT_EQ(run("unswap"), "done 2");
  EXPECT_EQ(finishSentry(), "");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new WineEnvironment);
  return RUN_ALL_TESTS();
}
