// The built activeprobe in a KDE Plasma Wayland session whose KWin scripting service a scripted
// stand-in plays on a private bus: the line it prints, the answers it refuses, and that every
// query's script is unloaded and its file removed, whether KWin answers, fails or stops.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/private_bus.h"
#include "tests/support/report_json.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedPeer;
using testsupport::SessionBus;

const std::string kNothing = "{\"path\":\"\",\"shown\":false}\n";
const std::string kWindow =
    R"({"normalWindow":true,"dialog":false,"dock":false,"splash":false,"utility":false,)"
    R"("toolbar":false,"menu":false,"notification":false,"popupWindow":false,"keepAbove":false,)"
    R"("keepBelow":false,"minimized":false,"onDesktop":true,"onActivity":true,"opacity":1,)";

// The defaults, then the "key":value pairs given, which win (JSON's last duplicate does).
std::string window(const std::string& changes, int width = 800, int height = 600) {
  return kWindow + R"("width":)" + std::to_string(width) + R"(,"height":)" +
         std::to_string(height) + (changes.empty() ? "" : ",") + changes + "}";
}

std::string fakeKwinPath() { return testsupport::toolPath("fake_kwin_service"); }

std::string reportOf(bool shown) { return testsupport::reportLineFor(fakeKwinPath(), shown); }

class ProbeOnKwin : public testing::Test {
 protected:
  void SetUp() override {
    runtimeDir =
        std::filesystem::temp_directory_path() / ("kwin-probe-test." + std::to_string(getpid()));
    std::filesystem::remove_all(runtimeDir);
    std::filesystem::create_directory(runtimeDir);
    std::filesystem::permissions(runtimeDir, std::filesystem::perms::owner_all);
    bus = testsupport::startSessionBus();
    ASSERT_FALSE(bus.address.empty());
    kwin = testsupport::startScriptedPeer(fakeKwinPath(), bus);
    ASSERT_TRUE(kwin.ready);
    ASSERT_EQ(tell("own"), "ok");
    ASSERT_EQ(tell("pid self"), "ok");
  }
  void TearDown() override {
    testsupport::stopScriptedPeer(kwin);
    testsupport::stopSessionBus(bus);
    std::filesystem::remove_all(runtimeDir);
  }
  std::string tell(const std::string& line) { return testsupport::tell(kwin, line); }
  testsupport::ChildResult probe(const std::filesystem::path& dir = {}) {
    testsupport::ChildOptions options;
    options.env = {{"WAYLAND_DISPLAY", "wayland-test"},
                   {"DBUS_SESSION_BUS_ADDRESS", bus.address},
                   {"XDG_RUNTIME_DIR", (dir.empty() ? runtimeDir : dir).string()},
                   {"PATH", "/usr/bin:/bin"}};
    options.replaceEnvironment = true;
    return testsupport::runChild(testsupport::toolPath("activeprobe"), options);
  }
  // The runtime directory's entries, which a finished probe leaves as it found them.
  std::vector<std::string> leftFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(runtimeDir))
      names.push_back(e.path().filename().string());
    return names;
  }
  void expectNothingLeft() {
    EXPECT_EQ(tell("loaded"), "0");
    EXPECT_TRUE(leftFiles().empty());
  }
  std::filesystem::path runtimeDir;
  SessionBus bus;
  ScriptedPeer kwin;
};

struct LineCase {
  const char* name;
  std::vector<std::string> windows;
  bool shown;
};

TEST_F(ProbeOnKwin, PrintsTheActiveProcessAndItsShownWindow) {
  const std::vector<LineCase> cases = {
      {"normal_window", {window("")}, true},
      {"no_window", {}, false},
      {"only_a_small_window", {window("", 60, 600)}, false},
      {"big_window_minimized", {window(R"("minimized":true)")}, false},
      {"big_window_on_another_desktop", {window(R"("onDesktop":false)")}, false},
      {"big_window_on_another_activity", {window(R"("onActivity":false)")}, false},
      {"utility_only", {window(R"("normalWindow":false,"utility":true)")}, false},
      {"kept_above", {window(R"("keepAbove":true)")}, false},
      {"transparent", {window(R"("opacity":0)")}, false},
      {"small_then_big_dialog",
       {window("", 50, 50), window(R"("normalWindow":false,"dialog":true)")},
       true},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(tell("clear-windows"), "ok");
    for (const std::string& w : c.windows) ASSERT_EQ(tell("window " + w), "ok");
    testsupport::ChildResult r = probe();
    EXPECT_EQ(r.out, reportOf(c.shown));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
    expectNothingLeft();
  }
  // Each run's script file was private.
  std::string modes = tell("modes");
  EXPECT_NE(modes, "-");
  EXPECT_EQ(modes.find_first_not_of("600 "), std::string::npos) << modes;
}

TEST_F(ProbeOnKwin, NoActiveProcessIsTheDefaultLine) {
  ASSERT_EQ(tell("pid 0"), "ok");
  testsupport::ChildResult r = probe();
  EXPECT_EQ(r.out, kNothing);
  EXPECT_EQ(r.exitStatus, 0);
  expectNothingLeft();
}

// Each answer goes unheard: the probe waits out its deadline, prints the default line, and still
// unloads the script and removes its file.
TEST_F(ProbeOnKwin, AnswersNotFromKwinOrNotOursAreRefused) {
  ASSERT_EQ(tell("window " + window("")), "ok");
  for (const char* mode : {"wrong-token", "forged", "garbage", "silent", "load-error"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(tell(std::string("mode ") + mode), "ok");
    auto start = std::chrono::steady_clock::now();
    testsupport::ChildResult r = probe();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(r.out, kNothing);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
    expectNothingLeft();
  }
  ASSERT_EQ(tell("mode normal"), "ok");
  EXPECT_EQ(probe().out, reportOf(true));
}

// A stopped KWin answers nothing, yet the bus still says it owns its name: the probe gives the
// default line within its second, and KWin, once resumed, loads, runs and unloads the script in
// the order it was asked.
TEST_F(ProbeOnKwin, AStoppedKwinGetsTheDefaultLineAndTheUnloadStillQueued) {
  ASSERT_EQ(tell("window " + window("")), "ok");
  kill(kwin.child.pid, SIGSTOP);
  auto start = std::chrono::steady_clock::now();
  testsupport::ChildResult r = probe();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  kill(kwin.child.pid, SIGCONT);
  EXPECT_EQ(r.out, kNothing);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(leftFiles().empty());
  std::string unloads = tell("unloads");
  EXPECT_EQ(unloads.rfind("desktopprobes-kwin-", 0), 0u) << unloads;
  EXPECT_EQ(tell("loaded"), "0");
}

// A killed run's file is removed by the next run, which also unloads its script, once it is a few
// seconds old; a fresh one (its run may live in another PID namespace), a file of a process still
// running, or one not named as ours, stays.
TEST_F(ProbeOnKwin, TheNextRunRemovesWhatAKilledRunLeft) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string stale = "desktopprobes-kwin-" + std::to_string(dead) + "-0123456789abcdef";
  const std::string fresh = "desktopprobes-kwin-" + std::to_string(dead) + "-fedcba9876543210";
  const std::string alive = "desktopprobes-kwin-" + std::to_string(getpid()) + "-0123456789abcdef";
  const std::string foreign = "desktopprobes-kwin-notes.js";
  for (const std::string& name : {stale + ".js", fresh + ".js", alive + ".js", foreign}) {
    std::ofstream(runtimeDir / name) << "// left\n";
    if (name != fresh + ".js")
      std::filesystem::last_write_time(runtimeDir / name,
                                       std::filesystem::file_time_type::clock::now() - 1min);
  }
  EXPECT_EQ(probe().out, reportOf(false));
  std::vector<std::string> left = leftFiles();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {alive + ".js", foreign, fresh + ".js"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  std::string unloads = tell("unloads");
  EXPECT_NE(unloads.find(stale), std::string::npos);
  EXPECT_EQ(unloads.find(fresh), std::string::npos);
}

// Only our script runs, through its own object (where KWin 5 and KWin 6 put it): another client's
// loaded script is not started along with it.
TEST_F(ProbeOnKwin, RunsOnlyItsOwnScript) {
  ASSERT_EQ(tell("window " + window("")), "ok");
  ASSERT_EQ(tell("load-other"), "ok");
  for (const char* generation : {"5", "6"}) {
    SCOPED_TRACE(generation);
    ASSERT_EQ(tell(std::string("objects ") + generation), "ok");
    testsupport::ChildResult r = probe();
    EXPECT_EQ(r.out, reportOf(true));
    EXPECT_EQ(r.err, "");
  }
  std::string started = tell("started");
  EXPECT_EQ(started.find("other-client"), std::string::npos) << started;
  EXPECT_EQ(tell("loaded"), "1");  // the other client's, still there
}

// A process owning our GNOME extension's name on a KDE session is no shell: it changes nothing.
TEST_F(ProbeOnKwin, ASquatterOnTheExtensionsNameChangesNothing) {
  ASSERT_EQ(tell("window " + window("")), "ok");
  ScriptedPeer squatter =
      testsupport::startScriptedPeer(testsupport::toolPath("fake_shell_service"), bus);
  ASSERT_TRUE(squatter.ready);
  for (const char* line : {"squat", "focused 1", "window 0 2 0 1 1 800 600"})
    ASSERT_EQ(testsupport::tell(squatter, line), "ok") << line;
  testsupport::ChildResult r = probe();
  testsupport::stopScriptedPeer(squatter);
  EXPECT_EQ(r.out, reportOf(true));
  EXPECT_EQ(r.err, "");
}

// A runtime directory whose name is not UTF-8 cannot travel to KWin as a D-Bus string: no query,
// the default line, and nothing from libdbus on standard error.
TEST_F(ProbeOnKwin, ARuntimeDirectoryNotInUtf8IsNotUsed) {
  ASSERT_EQ(tell("window " + window("")), "ok");
  std::filesystem::path odd = runtimeDir / "run-\xff\xfe";
  std::filesystem::create_directory(odd);
  std::filesystem::permissions(odd, std::filesystem::perms::owner_all);
  testsupport::ChildResult r = probe(odd);
  EXPECT_EQ(r.out, kNothing);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(tell("loaded"), "0");
  EXPECT_TRUE(std::filesystem::is_empty(odd));
}

// A runtime directory others may write to is no place for the script: no query, the default line.
TEST_F(ProbeOnKwin, ARuntimeDirectoryOpenToOthersIsNotUsed) {
  ASSERT_EQ(tell("window " + window("")), "ok");
  std::filesystem::permissions(runtimeDir, std::filesystem::perms::others_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(probe().out, kNothing);
  EXPECT_EQ(tell("modes"), "-");
  EXPECT_TRUE(leftFiles().empty());
}

struct ModuleCase {
  const char* name;
  std::vector<std::string> steps;
  bool byModule;  // else the script answers
};

// Our KWin module answers in the bus round when KWin's own connection holds its name and speaks
// our version, with a well-formed answer; otherwise the script answers as without it, and a
// squatter's answer (another process) is never taken.
TEST_F(ProbeOnKwin, AsksOurModuleOnlyFromKwinsConnection) {
  const std::vector<ModuleCase> cases = {
      {"module on KWin's connection", {"module own"}, true},
      {"no module", {}, false},
      {"a squatter holds the module's name", {"module squat"}, false},
      {"another interface version", {"module own", "module-mode version2"}, false},
      {"a reply of another signature", {"module own", "module-mode wrong-signature"}, false},
      {"a flag we do not know", {"module own", "module-mode unknown-flag"}, false},
      {"a silent module", {"module own", "module-mode silent"}, false},
  };
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::stopScriptedPeer(kwin);
    kwin = testsupport::startScriptedPeer(fakeKwinPath(), bus);
    ASSERT_TRUE(kwin.ready);
    ASSERT_EQ(tell("own"), "ok");
    ASSERT_EQ(tell("pid self"), "ok");
    ASSERT_EQ(tell("window " + window(R"("active":true)")), "ok");
    for (const std::string& step : c.steps) ASSERT_EQ(tell(step), "ok");
    testsupport::ChildResult r = probe();
    EXPECT_EQ(r.out, reportOf(true));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(tell("started") == "-", c.byModule) << "scripts run: " << tell("started");
    expectNothingLeft();
  }
}

}  // namespace
