// The built activeprobe in a GNOME Wayland session whose extension a scripted stand-in plays on a
// private bus: which desktop answers, the line it prints, and the defaults when the shell fails.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fake_shell.h"
#include "tests/support/child_process.h"
#include "tests/support/report_json.h"
#include "tests/support/xvfb_server.h"

namespace {

using namespace std::chrono_literals;
using namespace gnometest;

const std::string kNothing = "{\"path\":\"\",\"shown\":false}\n";

std::string reportOf(const std::string& path, bool shown) {
  return testsupport::reportLineFor(path, shown);
}

testsupport::ChildResult runProbe(std::map<std::string, std::string> env) {
  testsupport::ChildOptions options;
  options.env = std::move(env);
  options.replaceEnvironment = true;
  return testsupport::runChild(testsupport::toolPath("activeprobe"), options);
}

class ProbeOnGnome : public FakeShellTest {
 protected:
  // Runs the lines, then the probe in the session (no X display).
  testsupport::ChildResult probeAfter(const std::vector<std::string>& script) {
    for (const std::string& line : script) EXPECT_EQ(tell(shell, line), "ok") << line;
    return runProbe(waylandSessionEnv(bus));
  }
};

struct LineCase {
  const char* name;
  std::vector<std::string> script;  // after "own" and "focused self"
  bool named;                       // the line names the fake's executable
  bool shown;
};

// window TYPE STACK_LAYER MINIMIZED ON_WORKSPACE OPACITY WIDTH HEIGHT
TEST_F(ProbeOnGnome, PrintsTheFocusedProcessAndItsShownWindow) {
  const std::vector<LineCase> cases = {
      {"normal_window", {"window 0 2 0 1 1 800 600"}, true, true},
      {"no_window", {}, true, false},
      {"only_a_small_window", {"window 0 2 0 1 1 60 600"}, true, false},
      {"big_window_minimized", {"window 0 2 1 1 1 800 600"}, true, false},
      {"big_window_on_another_workspace", {"window 0 2 0 0 1 800 600"}, true, false},
      {"modal_dialog", {"window 4 2 0 1 1 800 600"}, true, true},
      {"utility_only", {"window 7 2 0 1 1 800 600"}, true, false},
      {"kept_above", {"window 0 4 0 1 1 800 600"}, true, false},
      {"fully_transparent", {"window 0 2 0 1 0 800 600"}, true, false},
      {"negative_size", {"window 0 2 0 1 1 -800 -600"}, true, false},
      {"small_then_shown", {"window 0 2 0 1 1 20 20", "window 3 2 0 1 0.5 400 300"}, true, true},
      // The answer the choice asked for came too late for it: asked once more, in time.
      {"answer_late_for_the_choice",
       {"window 0 2 0 1 1 800 600", "mode FocusedWindows late"},
       true,
       true},
      // The one answer failing in any way leaves nothing known, not even the pid.
      {"answer_error", {"window 0 2 0 1 1 800 600", "mode FocusedWindows error"}, false, false},
      {"answer_wrong_signature",
       {"window 0 2 0 1 1 800 600", "mode FocusedWindows wrong"},
       false,
       false},
      {"answer_never_given",
       {"window 0 2 0 1 1 800 600", "mode FocusedWindows silent"},
       false,
       false},
      {"answer_past_the_size_limit",
       {"window 0 2 0 1 1 800 600", "mode FocusedWindows huge"},
       false,
       false},
      // Windows that come without a focused process belong to nobody.
      {"nothing_focused_yet_windows_listed", {"focused -1", "window 0 2 0 1 1 800 600"}, false,
       false},
      {"focus_on_pid_zero", {"focused 0", "window 0 2 0 1 1 800 600"}, false, false},
      {"focus_on_a_gone_process", {"focused 2147483647"}, false, false},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    stopFakeShell(shell);
    shell = startFakeShell(bus);
    ASSERT_TRUE(shell.ready);
    std::vector<std::string> script = {"own", "focused self"};
    script.insert(script.end(), c.script.begin(), c.script.end());
    testsupport::ChildResult result = probeAfter(script);
    EXPECT_EQ(result.out, c.named ? reportOf(fakeShellPath(), c.shown) : kNothing);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
  }
}

// The probe asks the extension once: the focused process and its windows come in one answer,
// asked in the round that checks the extension's version.
TEST_F(ProbeOnGnome, AsksTheExtensionOneQuestion) {
  testsupport::ChildResult result =
      probeAfter({"own", "focused self", "window 0 2 0 1 1 800 600"});
  EXPECT_EQ(result.out, reportOf(fakeShellPath(), true));
  EXPECT_EQ(tell(shell, "calls Version"), "1");
  EXPECT_EQ(tell(shell, "calls FocusedWindows"), "1");
  EXPECT_EQ(tell(shell, "calls"), "2");  // every member together
}

// A shell that holds its name and answers nothing, frozen before or after the choice's question:
// the default line, in time, quietly.
TEST_F(ProbeOnGnome, FrozenShellGivesTheDefaultLine) {
  ASSERT_EQ(tell(shell, "own"), "ok");
  ASSERT_EQ(tell(shell, "focused self"), "ok");
  ASSERT_EQ(tell(shell, "window 0 2 0 1 1 800 600"), "ok");
  freeze(shell);
  testsupport::ChildOptions options;
  options.env = waylandSessionEnv(bus);
  options.replaceEnvironment = true;
  options.timeout = 3s;  // far beyond the probe's own bound; only a hang reaches it
  testsupport::ChildResult result =
      testsupport::runChild(testsupport::toolPath("activeprobe"), options);
  thaw(shell);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.out, kNothing);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
}

// Where the bus is found: the address's unix entries only (never a TCP name lookup or a program
// started), else $XDG_RUNTIME_DIR/bus.
TEST(ProbeFindsTheBus, ByItsUnixAddressOrInTheRuntimeDirectory) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("gnome-runtime-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string socket = (dir / "bus").string();
  SessionBus bus = startSessionBus("unix:path=" + socket);
  ASSERT_FALSE(bus.address.empty());
  FakeShell shell = startFakeShell(bus);
  ASSERT_TRUE(shell.ready);
  for (const char* line : {"own", "focused self", "window 0 2 0 1 1 800 600"})
    ASSERT_EQ(tell(shell, line), "ok");
  const std::string gnomeLine = reportOf(fakeShellPath(), true);

  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"runtime_directory", {{"XDG_RUNTIME_DIR", dir.string()}}, gnomeLine},
      {"unix_entry_after_tcp",
       {{"DBUS_SESSION_BUS_ADDRESS", "tcp:host=localhost,port=9;unix:path=" + socket}},
       gnomeLine},
      {"abstract_socket_nobody_serves",
       {{"DBUS_SESSION_BUS_ADDRESS", "unix:abstract=/nobody/serves/this"}},
       kNothing},
      {"tcp_only", {{"DBUS_SESSION_BUS_ADDRESS", "tcp:host=localhost,port=9"}}, kNothing},
      {"program", {{"DBUS_SESSION_BUS_ADDRESS", "unixexec:path=/bin/true"}}, kNothing},
      {"autolaunch", {{"DBUS_SESSION_BUS_ADDRESS", "autolaunch:"}}, kNothing},
      {"not_an_address", {{"DBUS_SESSION_BUS_ADDRESS", "%%%,=;:"}}, kNothing},
      {"no_bus_at_all", {{"XDG_RUNTIME_DIR", "/nonexistent"}}, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> env = c.env;
    env["WAYLAND_DISPLAY"] = "wayland-test";
    env["DBUS_FATAL_WARNINGS"] = "1";  // the host's setting must not make libdbus abort or print
    testsupport::ChildResult result = runProbe(env);
    EXPECT_EQ(result.out, c.line);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
  }
  stopFakeShell(shell);
  stopSessionBus(bus);
  std::filesystem::remove_all(dir);
}

// ---- The choice of desktop ----

// An X client whose window holds the input focus on a display without a window manager, so an
// X11 answer names it.
struct FocusedXClient {
  testsupport::RunningChild child;
};

FocusedXClient startFocusedXClient(const std::string& display) {
  FocusedXClient client;
  testsupport::ChildOptions options;
  options.env = {{"DISPLAY", display}};
  options.replaceEnvironment = true;
  options.args = {"--size", "300x200"};
  client.child = testsupport::startChild(testsupport::toolPath("x11_window_client"), options);
  std::string id = lineFrom(client.child, 5s);
  if (id.empty()) return client;
  xcb_connection_t* conn = xcb_connect(display.c_str(), nullptr);
  if (!xcb_connection_has_error(conn)) {
    auto window = static_cast<xcb_window_t>(std::stoul(id, nullptr, 0));
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
  }
  xcb_disconnect(conn);
  return client;
}

struct ChoiceCase {
  const char* name;
  bool wayland;
  std::vector<std::string> script;
  bool gnomeAnswers;
};

TEST_F(ProbeOnGnome, AsksTheExtensionOnlyInWaylandAndOnlyWhenItAnswers) {
  testsupport::XvfbServer xvfb = testsupport::startXvfb();
  ASSERT_FALSE(xvfb.display.empty());
  FocusedXClient xclient = startFocusedXClient(xvfb.display);
  ASSERT_GT(xclient.child.pid, 0);
  std::string x11Line = reportOf(testsupport::toolPath("x11_window_client"), true);
  std::string gnomeLine = reportOf(fakeShellPath(), true);

  const std::vector<ChoiceCase> cases = {
      {"not_wayland", false, {"own"}, false},
      {"wayland_without_owner", true, {}, false},
      {"wayland_extension_v3", true, {"own"}, true},
      // Another version of the extension counts as none: the probe reads Xwayland until the shell
      // loads ours (an extension updated on disk takes effect at the next login).
      {"wayland_extension_v2", true, {"own", "version 2"}, false},
      {"wayland_extension_v1", true, {"own", "version 1"}, false},
      {"wayland_extension_newer", true, {"own", "version 4"}, false},
      {"wayland_version_error", true, {"own", "mode Version error"}, false},
      {"wayland_version_wrong_signature", true, {"own", "mode Version wrong"}, false},
      {"wayland_version_never_answered", true, {"own", "mode Version silent"}, false},
      // Our extension's name is trusted only from the shell's own connection.
      {"wayland_squatter_without_a_shell", true, {"squat"}, false},
      {"wayland_squatter_beside_the_shell", true, {"shell-elsewhere", "squat"}, false},
      {"wayland_shell_without_the_extension", true, {"own-shell"}, false},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    stopFakeShell(shell);
    shell = startFakeShell(bus);
    ASSERT_TRUE(shell.ready);
    std::vector<std::string> script = c.script;
    script.insert(script.end(), {"focused self", "window 0 2 0 1 1 800 600"});
    for (const std::string& line : script) ASSERT_EQ(tell(shell, line), "ok") << line;
    auto env = waylandSessionEnv(bus, xvfb.display);
    if (!c.wayland) env.erase("WAYLAND_DISPLAY");
    testsupport::ChildResult result = runProbe(env);
    EXPECT_EQ(result.out, c.gnomeAnswers ? gnomeLine : x11Line);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
  }
  testsupport::finishChild(xclient.child, 5s);
  testsupport::stopXvfb(xvfb);
}

}  // namespace
