// The built activeprobe and grabsentry as a host runs them, as the session's user, under a real
// headless Wayland compositor whose own channel they do not read (weston, labwc, wayfire; the
// generation comes from DESKTOP_GENERATION): X11 applications are read through Xwayland, whenever
// a native window may be in front the line names none, and only X11 drags are reported.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/desktop_cases.h"
#include "tests/support/desktop_session.h"

namespace {

using namespace std::chrono_literals;
using namespace testsupport;

constexpr char kStart[] = "{\"drag\":true}\n";
constexpr char kEnd[] = "{\"drag\":false}\n";

std::string generation() { return testsupport::desktopGeneration("weston16"); }

testsupport::DesktopSession session;
// Inside the session's root: the copies of the tools and helpers.
std::string insideProbe, insideSentry, insideNativeWindow, insideWorkspaceSwitch, insidePointer,
    insideWayfireIpc, insideX11Pointer, insideOwnerWatch, insideWindowClient, insideSightcheck;

std::string compositor() { return session.env["WAYLAND_COMPOSITOR"]; }
// weston 16 has neither workspaces nor a virtual pointer; labwc and wayfire have both.
bool hasWorkspaces() { return compositor() != "weston"; }
bool hasVirtualPointer() { return compositor() != "weston"; }

// _NET_ACTIVE_WINDOW as the compositor's X11 window manager sets it ("" when unreadable).
std::string activeX11Window() {
  std::string out = runInSession(session, {"xprop", "-root", "_NET_ACTIVE_WINDOW"}).out;
  std::size_t at = out.find("# ");
  return at == std::string::npos ? "" : trimmed(out.substr(at + 2));
}

// One request to wayfire's IPC socket; null when it did not answer.
nlohmann::json wayfire(const std::string& method,
                       const nlohmann::json& data = nlohmann::json::object()) {
  ChildResult r = runInSession(session, {insideWayfireIpc, method, data.dump()});
  return nlohmann::json::parse(r.out, nullptr, false, true);
}

// Makes workspace `index` (0: the first) active, as a workspace switcher would, and returns
// once the compositor says it is.
bool showWorkspace(int index) {
  if (compositor() == "wayfire") {
    nlohmann::json outputs = wayfire("window-rules/list-outputs");
    if (!outputs.is_array() || outputs.empty()) return false;
    nlohmann::json reply =
        wayfire("vswitch/set-workspace", {{"x", index}, {"y", 0}, {"output-id", outputs[0]["id"]}});
    return reply.is_object() && reply.value("result", "") == "ok";
  }
  ChildResult r = runInSession(session, {insideWorkspaceSwitch, std::to_string(index + 1)});
  EXPECT_EQ(r.out, "ok\n");
  return r.out == "ok\n";
}

// A helper that runs as long as its standard input stays open, read line by line.
class Helper {
 public:
  explicit Helper(const std::vector<std::string>& argv) : child_(startInSession(session, argv)) {}
  ~Helper() { testsupport::finishChild(child_, 5s); }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Reads lines until one passes `match` (returned), or "" after the timeout.
  std::string awaitLine(const std::function<bool(const std::string&)>& match,
                        std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (std::chrono::steady_clock::now() < end) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (!testsupport::readLine(child_, left, &line)) return "";
      seen_ += line + "\n";
      if (match(line)) return line;
    }
    return "";
  }
  bool await(const std::string& line, std::chrono::milliseconds timeout = 10s) {
    return !awaitLine([&](const std::string& l) { return l == line; }, timeout).empty();
  }
  // Lines that arrived within the timeout, without waiting for any in particular.
  std::string drain(std::chrono::milliseconds timeout) {
    awaitLine([](const std::string&) { return false; }, timeout);
    return std::exchange(seen_, "");
  }
  const std::string& seen() const { return seen_; }
  RunningChild& child() { return child_; }

 private:
  RunningChild child_;
  std::string seen_;
};

// A native window (native_window.c) of 400 x 300, which says when the compositor makes it the
// active window; with dragSource, a move with the button held on it begins a native drag.
class NativeWindow : public Helper {
 public:
  explicit NativeWindow(bool dragSource = false)
      : Helper(dragSource ? std::vector<std::string>{insideNativeWindow, "400x300", "drag"}
                          : std::vector<std::string>{insideNativeWindow, "400x300"}) {}
};

class ToolsUnderWayland : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;
    session = testsupport::startDesktopSession(WAYLAND_SESSION_SCRIPT, generation(),
                                               WAYLAND_TOOLS_STATE_DIR + generation());
    if (!session.started) return;
    const std::string runtime = session.env["XDG_RUNTIME_DIR"];
    auto copy = [&](const std::string& from, const std::string& name) {
      return testsupport::copyIntoSession(session, from, runtime + "/" + name);
    };
    const testsupport::ToolsInside tools = testsupport::copyToolsIntoSession(session, runtime);
    insideProbe = tools.probe;
    insideSentry = tools.sentry;
    insideSightcheck = tools.sightcheck;
    insideNativeWindow = copy(NATIVE_WINDOW_PATH, "native_window");
    insideWorkspaceSwitch = copy(WORKSPACE_SWITCH_PATH, "workspace_switch");
    insidePointer = copy(VIRTUAL_POINTER_PATH, "virtual_pointer");
    insideWayfireIpc = copy(WAYFIRE_IPC_PATH, "wayfire_ipc");
    insideX11Pointer = copy(X11_POINTER_PATH, "x11_pointer");
    insideOwnerWatch = copy(OWNER_WATCH_PATH, "drag_owner_watch");
    insideWindowClient = copy(WINDOW_CLIENT_PATH, "window_client");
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
  std::optional<NativeWindow> native, nativeThere;
  // The native window up and made the active window, as it reports itself.
  auto focusedNative = [](std::optional<NativeWindow>& window) {
    window.emplace();
    EXPECT_TRUE(window->await("focused"))
        << "the native window never had the focus: " << window->seen();
    std::this_thread::sleep_for(300ms);  // the compositor's X11 side has caught up
  };
  std::vector<ProbeCase> cases = {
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
  if (hasWorkspaces()) {
    const std::vector<ProbeCase> onWorkspaces = {
        {"the X11 app focused, then an empty workspace",
         [&] {
           EXPECT_TRUE(showWorkspace(1));
           std::this_thread::sleep_for(500ms);
           return "";
         },
         false},
        {"a native window focused there",
         [&] {
           focusedNative(nativeThere);
           return "";
         },
         false},
        {"back on the X11 app's workspace",
         [&] {
           EXPECT_TRUE(showWorkspace(0));
           EXPECT_TRUE(nativeThere->await("unfocused")) << nativeThere->seen();
           EXPECT_TRUE(waitFor([&] { return activeX11Window() == xtermWindow; }))
               << "xterm not focused again";
           std::this_thread::sleep_for(500ms);
           return "/usr/bin/xterm";
         },
         true},
    };
    cases.insert(cases.end(), onWorkspaces.begin(), onWorkspaces.end());
  }
  cases.push_back({"a native window focused in front of the X11 app",
                   [&] {
                     focusedNative(native);
                     return "";
                   },
                   false});
  cases.push_back({"the X11 app refocused as that window closes",
                   [&] {
                     native.reset();
                     EXPECT_TRUE(waitFor([&] { return activeX11Window() == xtermWindow; }))
                         << "xterm not focused again";
                     std::this_thread::sleep_for(500ms);
                     return "/usr/bin/xterm";
                   },
                   true});
  testsupport::runProbeCases(cases, [] { return runInSession(session, {insideProbe}); });
  if (!xterm.empty()) kill(std::stoi(xterm), SIGTERM);
}

// wayfire's views of a process, as its IPC lists them: id, size, and whether it has the focus.
struct View {
  long long id = 0;
  int width = 0;
  bool focused = false;
};
std::vector<View> wayfireViewsOf(const std::string& pid) {
  std::vector<View> views;
  nlohmann::json list = wayfire("window-rules/list-views");
  if (!list.is_array()) return views;
  for (const auto& v : list)
    if (v.value("mapped", false) && std::to_string(v.value("pid", -1)) == pid)
      views.push_back(
          {v.value("id", 0LL), v["geometry"].value("width", 0), v.value("activated", false)});
  return views;
}

// An X11 app with a big window and a small one, in wayfire, which can be told where to put
// them: on another workspace it keeps a window mapped where the screen is not, minimized it marks
// it so. The small one keeps the focus throughout, so only the big one decides "shown".
TEST_F(ToolsUnderWayland, ProbeSeesWhereWayfirePutsAnX11AppsWindows) {
  if (compositor() != "wayfire") GTEST_SKIP() << "only wayfire is told where windows go here";
  // Mapped 150 ms apart: wlroots makes no view of a window whose surface Xwayland commits
  // before the window is paired with it, which two windows mapped at once can hit.
  Helper client({insideWindowClient, "--count", "2", "--map-apart", "150", "--size", "400x300",
                 "--size", "40x200"});
  const std::string pid = std::to_string(client.child().pid);
  View big, small;
  ASSERT_TRUE(waitFor([&] {
    for (const View& v : wayfireViewsOf(pid)) (v.width > 100 ? big : small) = v;
    return big.id && small.id;
  })) << "wayfire made no two views of the client";
  auto focusSmall = [&] {
    EXPECT_TRUE(waitFor([&] {
      wayfire("window-rules/focus-view", {{"id", small.id}});
      for (const View& v : wayfireViewsOf(pid))
        if (v.id == small.id) return v.focused;
      return false;
    })) << "the small window did not take the focus";
    std::this_thread::sleep_for(300ms);
  };
  auto sendBig = [&](int workspace) {
    EXPECT_EQ(wayfire("vswitch/send-view", {{"view-id", big.id}, {"x", workspace}, {"y", 0}})
                  .value("result", ""),
              "ok");
    focusSmall();
  };
  auto minimize = [&](const View& view) {
    EXPECT_EQ(wayfire("wm-actions/set-minimized", {{"view_id", view.id}, {"state", true}})
                  .value("result", ""),
              "ok");
    std::this_thread::sleep_for(500ms);
  };
  const std::vector<ProbeCase> cases = {
      {"its small window focused in front of its big one",
       [&] {
         focusSmall();
         return insideWindowClient;
       },
       true},
      {"its big window sent to the other workspace",
       [&] {
         sendBig(1);
         return insideWindowClient;
       },
       false},
      {"its big window back",
       [&] {
         sendBig(0);
         return insideWindowClient;
       },
       true},
      {"its big window minimized",
       [&] {
         minimize(big);
         focusSmall();
         return insideWindowClient;
       },
       false},
      {"both minimized",
       [&] {
         minimize(small);
         return "";
       },
       false},
  };
  testsupport::runProbeCases(cases, [] { return runInSession(session, {insideProbe}); });
}

// A pointer helper: XTest's, which X clients alone see, or the compositor's virtual pointer.
// Each command is answered once the X server or the compositor has it.
class Pointer : public Helper {
 public:
  explicit Pointer(const std::vector<std::string>& argv) : Helper(argv) { ready_ = await("ok"); }
  bool ready() const { return ready_; }
  void send(const std::string& command) {
    std::string text = command + "\n";
    EXPECT_EQ(write(child().stdinFd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_TRUE(await("ok", 5s)) << command << ": " << seen();
  }
  void moveTo(int x, int y) { send("move " + std::to_string(x) + " " + std::to_string(y)); }

 private:
  bool ready_ = false;
};

// Presses on (x, y), moves by (dx, dy) in ten steps and releases: a drag where a drag source is.
void drag(Pointer& pointer, int x, int y, int dx, int dy) {
  pointer.moveTo(x, y);
  std::this_thread::sleep_for(200ms);
  pointer.send("press");
  std::this_thread::sleep_for(200ms);
  for (int i = 1; i <= 10; ++i) {
    pointer.moveTo(x + dx * i / 10, y + dy * i / 10);
    std::this_thread::sleep_for(30ms);
  }
  std::this_thread::sleep_for(300ms);
  pointer.send("release");
  std::this_thread::sleep_for(500ms);
}

void click(Pointer& pointer, int x, int y) {
  pointer.moveTo(x, y);
  std::this_thread::sleep_for(200ms);
  pointer.send("press");
  std::this_thread::sleep_for(300ms);
  pointer.send("release");
  std::this_thread::sleep_for(500ms);
}

struct Point {
  int x = 0, y = 0;
};

// A field of xwininfo's report ("Width", "Absolute upper-left X"...), or nullopt.
std::optional<int> xwininfoField(const std::string& report, const std::string& field) {
  std::size_t at = report.find("  " + field + ":");
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(report.c_str() + at + field.size() + 3);
}

// The compositor's layout, one output at (0, 0) whose size Xwayland's root has (weston and
// wayfire are told 1280 x 800; labwc's headless output is 1280 x 720).
Point layoutSize() {
  std::string report = runInSession(session, {"xwininfo", "-root"}).out;
  return {xwininfoField(report, "Width").value_or(0), xwininfoField(report, "Height").value_or(0)};
}

// A viewable X11 window of the pid with this title, as X places it: id and geometry, the id
// empty when there is none (yet).
struct X11Window {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
};
X11Window x11WindowOf(const std::string& pid, const std::string& title) {
  std::string windows = runInSession(session, {"xdotool", "search", "--pid", pid}).out;
  for (std::size_t from = 0, to; (to = windows.find('\n', from)) != std::string::npos;
       from = to + 1) {
    const std::string id = windows.substr(from, to - from);
    const std::string report = runInSession(session, {"xwininfo", "-id", id}).out;
    if (report.find(" \"" + title + "\"\n") == std::string::npos ||
        report.find("Map State: IsViewable") == std::string::npos)
      continue;
    auto x = xwininfoField(report, "Absolute upper-left X");
    auto y = xwininfoField(report, "Absolute upper-left Y");
    auto width = xwininfoField(report, "Width");
    auto height = xwininfoField(report, "Height");
    if (x && y && width && height) return {id, *x, *y, *width, *height};
  }
  return {};
}

// gtk3-demo's clipboard dialog of the pid: its first image icon, a drag source, near the bottom
// left. In X's coordinates, which XTest's pointer uses and which the wlroots compositors keep
// equal to their own.
Point x11DragSourceOf(const std::string& pid) {
  Point at;
  EXPECT_TRUE(waitFor([&] {
    X11Window dialog = x11WindowOf(pid, "Clipboard");
    if (dialog.id.empty() || dialog.height < 100) return false;
    at = {dialog.x + 22, dialog.y + dialog.height - 28};
    return true;
  })) << "no clipboard dialog of "
      << pid;
  return at;
}

// The X11 dialog moved to (x, y): by wayfire's IPC there, elsewhere by a configure request, as
// an application moves itself (labwc follows that, wayfire and weston do not). The test reads
// where it went.
void moveX11Dialog(const std::string& pid, int x, int y) {
  if (compositor() == "wayfire") {
    nlohmann::json list = wayfire("window-rules/list-views");
    for (const auto& v : list.is_array() ? list : nlohmann::json::array())
      if (std::to_string(v.value("pid", -1)) == pid && v.value("title", "") == "Clipboard")
        wayfire("window-rules/configure-view", {{"id", v["id"]},
                                                {"geometry",
                                                 {{"x", x},
                                                  {"y", y},
                                                  {"width", v["geometry"]["width"]},
                                                  {"height", v["geometry"]["height"]}}}});
    return;
  }
  const std::string id = x11WindowOf(pid, "Clipboard").id;
  if (!id.empty())
    runInSession(session, {"xdotool", "windowmove", id, std::to_string(x), std::to_string(y)});
}

struct SentryCase {
  const char* name;
  std::function<void()> act;
  std::string output;
  // Without native input: XdndSelection's owner changes at least (0: none at all), what shows
  // that the X11 drags happened and the clicks began none. Native drags, which the wlroots
  // compositors relay to X as such changes, are counted by the native window itself.
  int x11Drags;
  int nativeDrags;
};

// What the compositors do with drags that cross between X and Wayland, seen here, which the order
// of the cases keeps clear of: after an X11 drag, labwc 0.20 keeps its seat in the drag it relayed
// from X, so native windows get no pointer input any more; after a native drag, wayfire 0.10's
// first X11 drag with its own pointer starts nothing (one with XTest's does).
bool x11DragsStopNativeInput() { return compositor() == "labwc"; }

TEST_F(ToolsUnderWayland, SentryReportsX11DragsOnly) {
  Pointer x11({insideX11Pointer});
  ASSERT_TRUE(x11.ready()) << "no XTest pointer";
  const std::string x11App =
      spawnInSession(session, {"env", "GDK_BACKEND=x11", "gtk3-demo", "--run", "clipboard"});
  const Point layout = layoutSize();
  ASSERT_GT(layout.x, 0) << "Xwayland's root has no size";
  const Point nativeAt{layout.x / 2, layout.y / 2};  // inside the centred native window
  // With a native window, the dialog to the bottom left, away from the centre, where the native
  // window goes (weston does not move it). The drags end on the demo's main window, at its top
  // left.
  Point source = x11DragSourceOf(x11App);
  if (hasVirtualPointer()) {
    moveX11Dialog(x11App, 40, layout.y - 250);
    EXPECT_TRUE(waitFor([&] {
      source = x11DragSourceOf(x11App);
      return source.x < nativeAt.x - 250 && source.y > nativeAt.y + 200;
    })) << "the X11 dialog stays at the centre";
  }
  X11Window main;
  EXPECT_TRUE(waitFor([&] {
    return !(main = x11WindowOf(x11App, "Application Class")).id.empty();
  })) << "no main window of the demo";
  const Point target{main.x + 40, main.y + 40};
  auto x11Drag = [&](Pointer& p) {
    drag(p, source.x, source.y, target.x - source.x, target.y - source.y);
  };

  std::optional<Pointer> native;
  std::optional<NativeWindow> nativeWindow;
  if (hasVirtualPointer()) {
    native.emplace(std::vector<std::string>{insidePointer, std::to_string(layout.x),
                                            std::to_string(layout.y)});
    ASSERT_TRUE(native->ready()) << "no virtual pointer";
    nativeWindow.emplace(true);
    ASSERT_TRUE(nativeWindow->await("mapped"));
    std::this_thread::sleep_for(300ms);
    native->moveTo(nativeAt.x - 20, nativeAt.y - 20);
    native->moveTo(nativeAt.x, nativeAt.y);
    ASSERT_FALSE(
        nativeWindow->awaitLine([](const std::string& l) { return l.rfind("pointer ", 0) == 0; })
            .empty())
        << "the native window is not at the centre: " << nativeWindow->seen();
  }
  auto nativeDragsBegun = [&] {
    std::string lines = nativeWindow ? nativeWindow->drain(300ms) : "";
    int n = 0;
    for (std::size_t at = lines.find("drag\n"); at != std::string::npos;
         at = lines.find("drag\n", at + 1))
      ++n;
    return n;
  };
  auto nativeDrag = [&](int dx, int dy) { drag(*native, nativeAt.x, nativeAt.y, dx, dy); };
  auto nativeDragOntoDialog = [&] {
    nativeDrag(source.x + 100 - nativeAt.x, source.y - 60 - nativeAt.y);
  };
  auto nativeClick = [&] { click(*native, nativeAt.x, nativeAt.y); };

  const std::string oneDrag = std::string(kStart) + kEnd;
  const std::vector<SentryCase> withCompositorsPointer = {
      {"an X11 drag with the compositor's pointer", [&] { x11Drag(*native); }, oneDrag, 1, 0},
      {"an X11 click with the compositor's pointer", [&] { click(*native, source.x, source.y); },
       "", 0, 0},
  };
  const std::vector<SentryCase> nativeOnly = {
      {"a native drag", [&] { nativeDrag(60, 40); }, "", 0, 1},
      {"a native click", nativeClick, "", 0, 0},
      {"a native drag dropped on the X11 dialog", nativeDragOntoDialog, "", 0, 1},
  };
  const bool nativeAfterX11 = !x11DragsStopNativeInput();
  const SentryCase mixed{"native drags and clicks around an X11 drag",
                         [&] {
                           nativeDrag(60, 40);
                           nativeClick();
                           click(x11, source.x, source.y);
                           x11Drag(x11);
                           if (!nativeAfterX11) return;
                           nativeDragOntoDialog();
                           nativeClick();
                           nativeDrag(-60, 40);
                         },
                         oneDrag, 0, nativeAfterX11 ? 3 : 1};
  const std::vector<SentryCase> withXTest = {
      {"an X11 drag with XTest's pointer", [&] { x11Drag(x11); }, oneDrag, 1, 0},
      {"an X11 click with XTest's pointer", [&] { click(x11, source.x, source.y); }, "", 0, 0},
  };
  std::vector<SentryCase> cases;
  auto add = [&](const std::vector<SentryCase>& more) {
    cases.insert(cases.end(), more.begin(), more.end());
  };
  if (native && nativeAfterX11) add(withCompositorsPointer);
  if (native) add(nativeOnly), add({mixed});
  if (native && !nativeAfterX11) add(withCompositorsPointer);
  add(withXTest);

  for (const SentryCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (nativeWindow) nativeWindow->drain(50ms);  // forget what came before
    Helper watch({insideOwnerWatch});
    ASSERT_TRUE(watch.await("ready")) << watch.seen();
    RunningChild sentry = startInSession(session, {insideSentry});
    std::this_thread::sleep_for(1s);  // connected and watching
    c.act();
    ChildResult end = testsupport::finishChild(sentry, 5s);
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(end.err, "");
    EXPECT_EQ(end.out, c.output);
    const std::string owners = watch.drain(300ms);
    int begun = 0;
    for (std::size_t at = owners.find("owner"); at != std::string::npos;
         at = owners.find("owner", at + 1))
      ++begun;
    const int nativeBegun = nativeDragsBegun();
    std::printf("%s: XdndSelection had %d new owners, the native window began %d drags\n", c.name,
                begun, nativeBegun);
    EXPECT_EQ(nativeBegun, c.nativeDrags) << "the native drags did not happen as meant";
    if (c.nativeDrags > 0) continue;
    if (c.x11Drags == 0) {
      EXPECT_EQ(begun, 0) << "a click began a drag";
    } else {
      // An X11 drag may give the selection more than one owner on its way.
      EXPECT_GE(begun, c.x11Drags) << "the X11 drag did not happen";
    }
  }
  if (!x11App.empty()) kill(std::stoi(x11App), SIGTERM);
}

// sightcheck tells a host what the cases above show: both tools read Xwayland only. The harness
// starts no session bus, which it says too.
TEST_F(ToolsUnderWayland, SightcheckSaysBothReadXwaylandOnly) {
  ChildResult r = runInSession(session, {insideSightcheck});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\"desktop\":\"x11\",\"platform\":\"linux\",\"probe\":\"x11\",\"reasons\":"
            "[\"session-bus-unreachable\",\"compositor-through-xwayland\"],\"sentry\":\"x11\","
            "\"session\":\"wayland\"}\n");
}

}  // namespace
