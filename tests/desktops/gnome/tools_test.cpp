// The built activeprobe and grabsentry run as a host runs them, as the session's user, under one
// real headless GNOME Shell with our extension (43 here, 48 and 50 in the Debian 13 and 14
// chroots; the generation comes from DESKTOP_GENERATION), against real native and Xwayland windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/desktops/gnome/gnome_session.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_cases.h"
#include "tests/support/report_json.h"

namespace {

using namespace std::chrono_literals;
using namespace testsupport;

constexpr char kStart[] = "{\"drag\":true}\n";
constexpr char kEnd[] = "{\"drag\":false}\n";
constexpr char kProbesName[] = "org.desktopprobes.Shell";

std::string generation() { return testsupport::desktopGeneration("43"); }

DesktopSession session;
// Inside the session's root: the copies of the tools and the window client, and the apps.
std::string insideProbe, insideSentry, insideWindowClient, insideWatcher;
std::string nativePid, xtermPid, x11AppPid;

ChildResult inside(const std::vector<std::string>& argv) {
  return testsupport::runInSession(session, argv);
}

std::string callOn(const std::string& name, const std::string& path, const std::string& method,
                   const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {"gdbus",         "call", "--session", "--dest", name,
                                   "--object-path", path,   "--method",  method,   "--"};
  argv.insert(argv.end(), args.begin(), args.end());
  return trimmed(inside(argv).out);
}

std::string testInput(const std::string& method, const std::vector<std::string>& args = {}) {
  return callOn("org.desktopprobes.TestInput", "/org/desktopprobes/TestInput",
                "org.desktopprobes.TestInput." + method, args);
}

std::string probesCall(const std::string& method, const std::vector<std::string>& args = {}) {
  return callOn(kProbesName, "/org/desktopprobes/Shell", "org.desktopprobes.Shell1." + method,
                args);
}

bool nameOwned(const std::string& name) {
  return callOn("org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.NameHasOwner", {name}) == "(true,)";
}

// As an X client names its machine in WM_CLIENT_MACHINE.
std::string hostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  gethostname(buf, sizeof buf - 1);
  return buf;
}

std::string focusedPid() {
  std::string reply = testInput("FocusedWindowPid");  // "(1234,)"
  return reply.size() > 3 ? reply.substr(1, reply.size() - 3) : reply;
}

// The pid's window hidden by nothing: the overview off, the window activated and focused.
bool bringToFront(const std::string& pid) {
  return waitFor([&] {
    testInput("ShowOverview", {"false"});
    testInput("Activate", {pid});
    return focusedPid() == pid && testInput("OverviewShown") == "(false,)";
  });
}

// "x y width height" of the pid's window with that title, once it is mapped with a size.
std::vector<int> frameOf(const std::string& pid, const std::string& title) {
  std::vector<int> frame;
  waitFor([&] {
    std::string reply = testInput("FrameOf", {pid, title});  // "((x, y, w, h),)"
    for (char& c : reply)
      if (c == '(' || c == ')' || c == ',') c = ' ';
    std::istringstream in(reply);
    frame.assign(4, -1);
    in >> frame[0] >> frame[1] >> frame[2] >> frame[3];
    return frame[2] > 0;
  });
  return frame;
}

std::string spawnApp(const std::vector<std::string>& argv) {
  return testsupport::spawnInSession(session, argv);
}

// Disabled all the way: the shell releases our name in the extension's disable(), but counts it
// inactive only after re-enabling the extensions enabled after it; an enable that comes before
// that (an unlock at once) is dropped, and the extension stays off.
bool extensionInactive() {
  return callOn("org.gnome.Shell", "/org/gnome/Shell",
                "org.gnome.Shell.Extensions.GetExtensionInfo", {testsupport::kProbesExtensionUuid})
             .find("'state': <2.0>") != std::string::npos;
}

void setExtension(const std::string& action) {  // Enable or Disable, as gnome-extensions does
  callOn("org.gnome.Shell", "/org/gnome/Shell",
         "org.gnome.Shell.Extensions." + action + "Extension", {testsupport::kProbesExtensionUuid});
}

// Presses on (x, y), moves by (dx, dy) in ten steps, and releases unless asked to hold.
void dragWithPointer(int x, int y, int dx, int dy, bool release = true) {
  testInput("MoveTo", {std::to_string(x), std::to_string(y)});
  std::this_thread::sleep_for(200ms);
  testInput("Button", {"1", "true"});
  std::this_thread::sleep_for(200ms);
  for (int i = 1; i <= 10; ++i) {
    testInput("MoveTo", {std::to_string(x + dx * i / 10), std::to_string(y + dy * i / 10)});
    std::this_thread::sleep_for(30ms);
  }
  std::this_thread::sleep_for(300ms);
  if (release) testInput("Button", {"1", "false"});
  std::this_thread::sleep_for(500ms);
}

void clickWithPointer(int x, int y) {
  testInput("MoveTo", {std::to_string(x), std::to_string(y)});
  std::this_thread::sleep_for(200ms);
  testInput("Button", {"1", "true"});
  std::this_thread::sleep_for(300ms);
  testInput("Button", {"1", "false"});
  std::this_thread::sleep_for(500ms);
}

// gtk3-demo's clipboard dialog: its first image icon, a drag source, near the bottom left. The
// dialog is first moved where the pointer reaches it: mutter centres it on its parent, and when
// the dialog maps before its parent (seen on a busy machine under GNOME 50), on the parent's
// empty rect at (0, 0), half off the screen's left edge, where every press lands clamped at x 0.
std::pair<int, int> dragSourceOf(const std::string& pid) {
  std::vector<int> frame;
  EXPECT_TRUE(waitFor([&] {
    testInput("MoveFrame", {pid, "Clipboard", "100", "100"});
    frame = frameOf(pid, "Clipboard");
    return frame[0] == 100 && frame[1] == 100;
  })) << "the clipboard dialog of "
      << pid << " not moved into view";
  return {frame[0] + 22, frame[1] + frame[3] - 28};
}

// A drag from the app's clipboard dialog, the app in front.
void dragFrom(const std::string& pid) {
  ASSERT_TRUE(bringToFront(pid));
  std::this_thread::sleep_for(500ms);  // placed and raised
  auto [x, y] = dragSourceOf(pid);
  dragWithPointer(x, y, 50, -30);
}

// The extension's drag count, as a watch of its own reads it ("watch false 3": the last number).
std::string dragCount() {
  std::string reply = trimmed(inside({insideWatcher, "once"}).out);
  const std::size_t end = reply.find_last_of("0123456789");
  if (end == std::string::npos) return reply;
  const std::size_t begin = reply.find_last_not_of("0123456789", end) + 1;
  return reply.substr(begin, end + 1 - begin);
}

// Why a native drag was not taken, as the shell and the GTK client saw it: what has the pointer,
// and the client's last pointer and drag traffic (the native app logs its Wayland requests).
std::string nativeDragDiagnosis() {
  std::ifstream log(session.stateDir + "/apps.log");
  const std::regex traffic(
      R"(wl_pointer#\d+\.(enter|leave|button)|start_drag|wl_data_source#\d+\.(cancelled|dnd))");
  std::deque<std::string> last;
  for (std::string line; std::getline(log, line);) {
    if (!std::regex_search(line, traffic)) continue;
    last.push_back(line);
    if (last.size() > 12) last.pop_front();
  }
  std::string text = testInput("PointerTarget");
  for (const std::string& line : last) text += "\n  " + line;
  return text;
}

// A native drag that the shell took for one, as its drag count shows: GTK does not take every
// synthetic drag for one (seen under GNOME 50 here, now and then), so up to three attempts; one
// that is not taken is a press and a release, which no sentry reports.
void nativeDragFrom(const std::string& pid, bool release = true) {
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(bringToFront(pid));
    std::this_thread::sleep_for(500ms);  // placed and raised
    const std::string before = dragCount();
    auto [x, y] = dragSourceOf(pid);
    dragWithPointer(x, y, 50, -30, release);
    if (dragCount() != before) return;
    if (!release) testInput("Button", {"1", "false"});
  }
  ADD_FAILURE() << "no attempt made a native drag: " << nativeDragDiagnosis();
}

std::optional<testsupport::ReportLine> runProbe() {
  return testsupport::checkedProbeLine(inside({insideProbe}));
}

RunningChild startSentry() {
  RunningChild sentry = testsupport::startInSession(session, {insideSentry});
  std::this_thread::sleep_for(1s);  // connected and subscribed
  return sentry;
}

// End of input: the sentry's whole output, which must end quietly.
std::string endSentry(RunningChild& sentry) {
  ChildResult end = testsupport::finishChild(sentry, 5s);
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_EQ(end.err, "");
  return end.out;
}

class ToolsUnderGnomeShell : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;
    session = testsupport::startGnomeSession(
        generation(), std::string(GNOME_TOOLS_STATE_DIR) + generation(),
        {testsupport::kProbesExtensionUuid, testsupport::kTestInputExtensionUuid});
    if (!session.started) return;
    const std::string runtime = session.env["XDG_RUNTIME_DIR"];
    const testsupport::ToolsInside tools = testsupport::copyToolsIntoSession(session, runtime);
    insideProbe = tools.probe;
    insideSentry = tools.sentry;
    insideWindowClient =
        testsupport::copyIntoSession(session, WINDOW_CLIENT_PATH, runtime + "/window_client");
    insideWatcher =
        testsupport::copyIntoSession(session, SHELL_WATCHER_PATH, runtime + "/shell_watcher");
    // The shell opens the overview when its start-up ends, on 48 after the extensions came up.
    waitFor([] { return testInput("OverviewShown") == "(true,)"; });
  }
  static void TearDownTestSuite() {
    if (session.started) testsupport::stopDesktopSession(session);
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the shell runs as a test user that only root can set up";
    ASSERT_TRUE(session.started) << "GNOME Shell " << generation() << " did not start";
  }
};

TEST_F(ToolsUnderGnomeShell, ProbeNamesWhatIsInFront) {
  std::vector<RunningChild> windowClients;
  // One process with the given window sizes, focused on its last window.
  auto windowClient = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {insideWindowClient};
    argv.insert(argv.end(), args.begin(), args.end());
    windowClients.push_back(testsupport::startInSession(session, argv));
    std::string line;
    EXPECT_TRUE(testsupport::readLine(windowClients.back(), 10s, &line)) << "no window";
    const std::string pid = std::to_string(windowClients.back().pid);
    EXPECT_TRUE(waitFor([&] { return focusedPid() == pid; })) << "not focused: " << pid;
    return pid;
  };
  const std::vector<ProbeCase> cases = {
      {"nothing focused at the shell's start", [] { return ""; }, false},
      {"a native GTK app in front",
       [] {
         nativePid = spawnApp({"env", "GDK_BACKEND=wayland", "WAYLAND_DEBUG=client", "gtk3-demo",
                               "--run", "clipboard"});
         frameOf(nativePid, "Clipboard");
         EXPECT_TRUE(bringToFront(nativePid));
         return "/usr/bin/gtk3-demo";
       },
       true},
      {"the overview shown",
       [] {
         testInput("ShowOverview", {"true"});
         EXPECT_TRUE(waitFor([] { return testInput("OverviewShown") == "(true,)"; }));
         return "";
       },
       false},
      {"Xwayland's xterm in front",
       [] {
         // sh, not bash: Debian's bash puts the prompt in the title.
         xtermPid = spawnApp({"xterm", "-geometry", "60x20", "-title", "dp-xterm", "-e", "sh"});
         frameOf(xtermPid, "dp-xterm");
         EXPECT_TRUE(bringToFront(xtermPid));
         return "/usr/bin/xterm";
       },
       true},
      {"only a small window (40 wide)",
       [&] {
         testInput("ShowOverview", {"false"});
         windowClient({"--size", "40x200"});
         return insideWindowClient;
       },
       false},
      {"a big window minimized, a small one focused",
       [&] {
         testInput("ShowOverview", {"false"});
         std::string pid = windowClient(
             {"--count", "2", "--size", "400x300", "--size", "40x200", "--first-iconic"});
         // The big window minimized (layer 2, minimized, on the active workspace).
         EXPECT_TRUE(waitFor([&] {
           std::string answer = probesCall("FocusedWindows");
           return answer.starts_with("(" + pid + ", ") &&
                  answer.find("2, true, true") != std::string::npos;
         })) << probesCall("FocusedWindows");
         return insideWindowClient;
       },
       false},
      {"the same process, its big window back",
       [&] {
         std::string pid = std::to_string(windowClients.back().pid);
         testInput("Unminimize", {pid});
         EXPECT_TRUE(waitFor([&] {
           std::string answer = probesCall("FocusedWindows");
           return answer.starts_with("(" + pid + ", ") &&
                  answer.find("true, true") == std::string::npos;
         })) << probesCall("FocusedWindows");
         return insideWindowClient;
       },
       true},
      {"an X11 client naming another live process in _NET_WM_PID",
       [&] {
         testInput("ShowOverview", {"false"});
         const std::string other = spawnApp({"sleep", "1000"});
         // The shell names the client itself (windowClient waits for its pid to be focused).
         windowClient({"--wm-pid", other, "--client-machine", hostName(), "--size", "400x300"});
         return insideWindowClient;
       },
       true},
  };
  testsupport::runProbeCases(cases, [] { return inside({insideProbe}); });
  for (RunningChild& client : windowClients) testsupport::finishChild(client, 5s);
}

struct SentryCase {
  const char* name;
  std::function<void()> act;
  std::string output;
};

// A sentry of its own for each case: its whole output by the end of its input.
void runSentryCases(const std::vector<SentryCase>& cases) {
  for (const SentryCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunningChild sentry = startSentry();
    c.act();
    EXPECT_EQ(endSentry(sentry), c.output);
  }
}

TEST_F(ToolsUnderGnomeShell, SentryReportsRealDrags) {
  ASSERT_FALSE(nativePid.empty()) << "needs the native app of the probe's cases";
  const std::vector<SentryCase> cases = {
      {"a native drag", [] { nativeDragFrom(nativePid); }, std::string(kStart) + kEnd},
      {"a click",
       [] {
         ASSERT_TRUE(bringToFront(nativePid));
         auto [x, y] = dragSourceOf(nativePid);
         clickWithPointer(x, y);
       },
       ""},
      {"an X11 drag",
       [] {
         x11AppPid = spawnApp({"env", "GDK_BACKEND=x11", "gtk3-demo", "--run", "clipboard"});
         frameOf(x11AppPid, "Clipboard");
         dragFrom(x11AppPid);
       },
       std::string(kStart) + kEnd},
  };
  runSentryCases(cases);
}

// Native drags whose motion comes a few ms into the press, each begun at another phase of the
// sentry's tick: every one the shell took (its drag count moved) is reported whole, and a quick
// click not at all.
TEST_F(ToolsUnderGnomeShell, SentryReportsQuickNativeDrags) {
  ASSERT_FALSE(nativePid.empty()) << "needs the native app of the probe's cases";
  ASSERT_TRUE(bringToFront(nativePid));
  std::this_thread::sleep_for(500ms);  // placed and raised
  auto [x, y] = dragSourceOf(nativePid);
  RunningChild sentry = startSentry();
  std::string expected;
  int round = 0;
  for (int delayMs : {5, 10, 20, 30, 45}) {
    int taken = 0;
    for (int attempt = 0; attempt < 3; ++attempt, ++round) {
      testInput("MoveTo", {std::to_string(x), std::to_string(y)});
      std::this_thread::sleep_for(200ms + std::chrono::milliseconds(round * 7 % 50));
      const std::string before = dragCount();
      testInput("QuickDrag", {"50", "-30", std::to_string(delayMs), "300"});
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs) + 800ms);
      if (dragCount() == before) continue;  // GTK did not take it for a drag: a click
      ++taken;
      expected += std::string(kStart) + kEnd;
    }
    EXPECT_GT(taken, 0) << "no drag " << delayMs << " ms into the press was taken: "
                        << nativeDragDiagnosis();
  }
  // A click as quick: the press and the release 10 ms apart, no motion.
  testInput("MoveTo", {std::to_string(x), std::to_string(y)});
  std::this_thread::sleep_for(200ms);
  testInput("QuickDrag", {"0", "0", "5", "5"});
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(endSentry(sentry), expected);
}

// The extension back (enabled, or after an unlock) under a running sentry: once the sentry watches
// again, it reports the next native drag, start and end, and ends quietly.
void expectNativeDragOnceBack(RunningChild& sentry) {
  EXPECT_TRUE(waitFor([] { return nameOwned(kProbesName); }))
      << "the extension is not back: "
      << callOn("org.gnome.Shell", "/org/gnome/Shell",
                "org.gnome.Shell.Extensions.GetExtensionInfo", {testsupport::kProbesExtensionUuid})
      << inside({"gsettings", "get", "org.gnome.shell", "enabled-extensions"}).out;
  // ProbesState: "(uint32 WATCHERS, SAMPLING)"; the sentry is the only watcher here.
  EXPECT_TRUE(waitFor([] { return testInput("ProbesState").rfind("(uint32 0,", 0) != 0; }))
      << "the sentry does not watch the extension again";
  nativeDragFrom(nativePid);
  EXPECT_EQ(endSentry(sentry), std::string(kStart) + kEnd);
}

// Without our extension the probe reads Xwayland, as on any X11 desktop: honest but partial.
TEST_F(ToolsUnderGnomeShell, FallBackQuietlyWithoutTheExtension) {
  ASSERT_FALSE(nativePid.empty() || xtermPid.empty()) << "needs the apps of the probe's cases";
  setExtension("Disable");
  ASSERT_TRUE(waitFor([] { return !nameOwned(kProbesName); }));

  ASSERT_TRUE(bringToFront(nativePid));
  std::optional<testsupport::ReportLine> line = runProbe();
  if (line) {
    EXPECT_EQ(line->path, "") << "a native app in front reads as no application";
    EXPECT_FALSE(line->shown);
  }
  ASSERT_TRUE(bringToFront(xtermPid));
  line = runProbe();
  if (line) {
    EXPECT_EQ(line->path, "/usr/bin/xterm");
    EXPECT_TRUE(line->shown);
  }

  // The sentry follows the shell, not Xwayland: it waits, button up, for the extension (enabled
  // later at login, or back after the lock screen), and reports native drags once it came. An
  // X11 drag while it waits gives no line either: a sentry that fell back to X11 would report it.
  RunningChild sentry = startSentry();
  dragFrom(nativePid);
  if (!x11AppPid.empty()) dragFrom(x11AppPid);
  setExtension("Enable");
  expectNativeDragOnceBack(sentry);
}

// The lock screen disables our extension (it declares the user mode only) and unlocking enables
// it again: a sentry running through both reports the next native drag.
TEST_F(ToolsUnderGnomeShell, SentryFollowsTheExtensionAcrossALock) {
  ASSERT_FALSE(nativePid.empty()) << "needs the native app of the probe's cases";
  RunningChild sentry = startSentry();
  testInput("Lock");
  EXPECT_TRUE(waitFor([] { return !nameOwned(kProbesName) && extensionInactive(); }))
      << "not disabled by the lock";
  testInput("Unlock");
  expectNativeDragOnceBack(sentry);
}

// The shell gone in mid-drag under a running sentry: the drag's end, nothing more, a quiet end.
TEST_F(ToolsUnderGnomeShell, SentryOutlivesTheShell) {
  ASSERT_FALSE(nativePid.empty()) << "needs the native app of the probe's cases";
  RunningChild sentry = startSentry();
  nativeDragFrom(nativePid, false);
  testsupport::stopGnomeShellOnly(session);
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(testsupport::stillRunning(sentry));
  EXPECT_EQ(endSentry(sentry), std::string(kStart) + kEnd);
}

}  // namespace
