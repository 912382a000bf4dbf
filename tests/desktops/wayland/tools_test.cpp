// The built activeprobe as a host runs it, as the session's user, under a real headless Wayland
// compositor whose own channel it does not read (weston, labwc, wayfire; the generation comes
// from DESKTOP_GENERATION): X11 applications are read through Xwayland, and whenever a native
// window may be in front the line names none.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/desktop_cases.h"
#include "tests/support/desktop_session.h"

namespace {

using namespace std::chrono_literals;
using namespace testsupport;

std::string generation() { return testsupport::desktopGeneration("weston16"); }

testsupport::DesktopSession session;
std::string insideProbe;

// _NET_ACTIVE_WINDOW as the compositor's X11 window manager sets it ("" when unreadable).
std::string activeX11Window() {
  std::string out = runInSession(session, {"xprop", "-root", "_NET_ACTIVE_WINDOW"}).out;
  std::size_t at = out.find("# ");
  return at == std::string::npos ? "" : trimmed(out.substr(at + 2));
}

class ToolsUnderWayland : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;
    session = testsupport::startDesktopSession(WAYLAND_SESSION_SCRIPT, generation(),
                                               WAYLAND_TOOLS_STATE_DIR + generation());
    if (!session.started) return;
    insideProbe = testsupport::copyToolsIntoSession(session, session.env["XDG_RUNTIME_DIR"]).probe;
  }
  static void TearDownTestSuite() {
    if (session.started) testsupport::stopDesktopSession(session);
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the compositor runs as a test user only root can set up";
    ASSERT_TRUE(session.started) << generation() << " did not start";
  }
};

TEST_F(ToolsUnderWayland, ProbeNamesX11AppsAndNoNativeOne) {
  std::string xterm, xtermWindow, foot;
  const std::vector<ProbeCase> cases = {
      {"an X11 app alone",
       [&] {
         // sh, not bash: Debian's bash puts the prompt in the title.
         xterm = spawnInSession(session, {"xterm", "-geometry", "80x24", "-e", "sh"});
         EXPECT_TRUE(waitFor([&] {
           xtermWindow = activeX11Window();
           return !xtermWindow.empty() && xtermWindow != "0x0";
         })) << "xterm never active";
         std::this_thread::sleep_for(500ms);  // mapped and focused
         return "/usr/bin/xterm";
       },
       true},
      {"a native app after it",
       [&] {
         foot = spawnInSession(session, {"foot"});
         EXPECT_TRUE(waitFor([&] { return activeX11Window() != xtermWindow; }))
             << "the X11 side never saw the focus go (it stays on " << xtermWindow << ")";
         std::this_thread::sleep_for(500ms);
         return "";
       },
       false},
      {"the X11 app refocused as the native one closes",
       [&] {
         if (!foot.empty()) kill(std::stoi(foot), SIGTERM);
         EXPECT_TRUE(waitFor([&] { return activeX11Window() == xtermWindow; }))
             << "xterm not focused again";
         std::this_thread::sleep_for(500ms);
         return "/usr/bin/xterm";
       },
       true},
  };
  testsupport::runProbeCases(cases, [] { return runInSession(session, {insideProbe}); });
  if (!xterm.empty()) kill(std::stoi(xterm), SIGTERM);
}

}  // namespace
