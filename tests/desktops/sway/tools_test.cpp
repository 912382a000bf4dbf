// The built activeprobe and grabsentry run as a host runs them, as the session's user, under one
// real headless sway (1.7 here, 1.10 and 1.12 in the Debian 13 and 14 chroots, Debian unstable's in
// its own; the generation comes from DESKTOP_GENERATION), against real native and Xwayland windows.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/desktop_cases.h"
#include "tests/support/desktop_session.h"
#include "tests/support/report_json.h"

namespace {

using namespace std::chrono_literals;
using namespace testsupport;

constexpr char kStart[] = "{\"drag\":true}\n";
constexpr char kEnd[] = "{\"drag\":false}\n";
constexpr int kLayoutWidth = 1280, kLayoutHeight = 800;  // the harness's one output

std::string generation() { return testsupport::desktopGeneration("1.7"); }

testsupport::DesktopSession session;
// Inside the session's root: the copies of the tools and helpers, and the apps.
std::string insideProbe, insideSentry, insideWindowClient, insidePointer, insideX11Pointer,
    insideOwnerWatch;
std::string insideSightcheck;
std::string nativePid, x11AppPid;

bool swaymsg(const std::string& command) {
  return runInSession(session, {"swaymsg", "-q", command}).exitStatus == 0;
}

struct View {
  std::string pid;
  long long conId = 0;
  bool focused = false, visible = false;
  int x = 0, y = 0, width = 0, height = 0;  // the content, in layout coordinates
};

// The compositor's views and the focused node's pid ("" for none), as swaymsg reads the tree.
struct Layout {
  std::vector<View> views;
  std::string focusedPid;
};

void collect(const nlohmann::json& node, Layout& layout) {
  if (node.value("focused", false) && node.contains("pid"))
    layout.focusedPid = std::to_string(node["pid"].get<long long>());
  if (node.contains("pid") && node.contains("window_rect")) {
    const auto& rect = node["rect"];
    const auto& content = node["window_rect"];
    layout.views.push_back({std::to_string(node["pid"].get<long long>()),
                            node["id"].get<long long>(), node.value("focused", false),
                            node.value("visible", false),
                            rect["x"].get<int>() + content["x"].get<int>(),
                            rect["y"].get<int>() + content["y"].get<int>(),
                            content["width"].get<int>(), content["height"].get<int>()});
  }
  for (const char* children : {"nodes", "floating_nodes"})
    if (node.contains(children))
      for (const auto& child : node[children]) collect(child, layout);
}

Layout layout() {
  Layout result;
  nlohmann::json tree = nlohmann::json::parse(
      runInSession(session, {"swaymsg", "-r", "-t", "get_tree"}).out, nullptr, false);
  if (!tree.is_discarded()) collect(tree, result);
  return result;
}

std::vector<View> viewsOf(const std::string& pid) {
  std::vector<View> views;
  for (const View& v : layout().views)
    if (v.pid == pid) views.push_back(v);
  return views;
}

bool focusedOn(const std::string& pid) { return layout().focusedPid == pid; }

// For a failure's message: every view as pid/id.
std::string describeViews() {
  std::string text;
  for (const View& v : layout().views)
    text += " " + v.pid + "/" + std::to_string(v.conId) + (v.visible ? "" : "(hidden)");
  return text;
}

// A pointer helper: the compositor's virtual pointer, or XTest's that X clients alone see. Each
// command is answered once the compositor or the X server has it.
class Pointer {
 public:
  explicit Pointer(const std::vector<std::string>& argv) : child_(startInSession(session, argv)) {
    std::string line;
    ready_ = testsupport::readLine(child_, 10s, &line) && line == "ok";
  }
  ~Pointer() { testsupport::finishChild(child_, 5s); }
  bool ready() const { return ready_; }
  void send(const std::string& command) {
    std::string text = command + "\n";
    EXPECT_EQ(write(child_.stdinFd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    std::string line;
    EXPECT_TRUE(testsupport::readLine(child_, 5s, &line) && line == "ok")
        << command << ": " << line;
  }
  void moveTo(int x, int y) { send("move " + std::to_string(x) + " " + std::to_string(y)); }

 private:
  RunningChild child_;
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

// gtk3-demo's clipboard dialog of the pid: its first image icon, a drag source, near the bottom
// left; the dialog floated at its own size and focused.
std::pair<int, int> dragSourceOf(const std::string& pid) {
  View dialog;
  EXPECT_TRUE(waitFor([&] {
    swaymsg("[pid=" + pid + " title=\"^Clipboard$\"] floating enable, focus");
    for (const View& v : viewsOf(pid))
      if (v.focused && v.width > 0 && v.width < kLayoutWidth - 100) dialog = v;
    return dialog.width > 0;
  })) << "no clipboard dialog of "
      << pid;
  std::this_thread::sleep_for(300ms);  // drawn at its place
  return {dialog.x + 22, dialog.y + dialog.height - 28};
}

class ToolsUnderSway : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;
    session = testsupport::startDesktopSession(SWAY_SESSION_SCRIPT, generation(),
                                               SWAY_TOOLS_STATE_DIR + generation());
    if (!session.started) return;
    const std::string runtime = session.env["XDG_RUNTIME_DIR"];
    auto copy = [&](const std::string& from, const std::string& name) {
      return testsupport::copyIntoSession(session, from, runtime + "/" + name);
    };
    const testsupport::ToolsInside tools = testsupport::copyToolsIntoSession(session, runtime);
    insideProbe = tools.probe;
    insideSentry = tools.sentry;
    insideSightcheck = tools.sightcheck;
    insideWindowClient = copy(WINDOW_CLIENT_PATH, "window_client");
    insidePointer = copy(VIRTUAL_POINTER_PATH, "virtual_pointer");
    insideOwnerWatch = copy(OWNER_WATCH_PATH, "drag_owner_watch");
    insideX11Pointer = copy(X11_POINTER_PATH, "x11_pointer");
  }
  static void TearDownTestSuite() {
    if (session.started) testsupport::stopDesktopSession(session);
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "sway runs as a test user that only root can set up";
    ASSERT_TRUE(session.started) << "sway " << generation() << " did not start";
  }
};

TEST_F(ToolsUnderSway, ProbeNamesWhatIsInFront) {
  std::vector<RunningChild> windowClients;
  // One X11 process with count windows, _NET_WM_PID set, focused. Mapped 100 ms apart: sway 1.12
  // (wlroots 0.20) makes no view of a window whose surface Xwayland commits before the window is
  // paired with it, which two windows mapped at once hit about one run in three (none in 30 runs
  // apart). A client that still shows too few views is replaced once before the case fails.
  auto windowClient = [&](int count) {
    std::string pid;
    for (int attempt = 1; attempt <= 2; ++attempt) {
      windowClients.push_back(startInSession(
          session, {"sh", "-c", "exec \"$0\" --wm-pid $$ \"$@\"", insideWindowClient, "--count",
                    std::to_string(count), "--map-apart", "100", "--size", "400x300"}));
      std::string line;
      EXPECT_TRUE(testsupport::readLine(windowClients.back(), 10s, &line)) << "no window";
      pid = std::to_string(windowClients.back().pid);
      const bool shown = waitFor(
          [&] { return focusedOn(pid) && viewsOf(pid).size() == std::size_t(count); });
      if (shown) return pid;
      const std::string seen = "not focused with " + std::to_string(count) + " views: " + pid +
                               " (focused: " + layout().focusedPid + "; all views:" +
                               describeViews() + ")";
      if (attempt == 2) {
        ADD_FAILURE() << seen;
        break;
      }
      std::printf("%s; starting the client again\n", seen.c_str());
      testsupport::killChild(windowClients.back());
      windowClients.pop_back();
    }
    return pid;
  };
  auto floatSmall = [](long long conId) {
    const std::string con = "[con_id=" + std::to_string(conId) + "] ";
    // Asked again until it holds: a resize right after another change can be lost.
    EXPECT_TRUE(waitFor([&] {
      swaymsg(con + "floating enable, resize set 40 px 200 px, focus");
      for (const View& v : layout().views)
        if (v.conId == conId) return v.focused && v.width < 60;
      return false;
    }));
  };
  long long bigWindow = 0, smallWindow = 0;
  std::string twoWindowPid;
  const std::vector<ProbeCase> cases = {
      {"an empty workspace at the start", [] { return ""; }, false},
      {"a native app in front",
       [] {
         std::string pid = spawnInSession(session, {"foot"});
         EXPECT_TRUE(waitFor([&] { return focusedOn(pid); })) << "foot not focused";
         return "/usr/bin/foot";
       },
       true},
      {"Xwayland's xterm in front",
       [] {
         // sh, not bash: Debian's bash puts the prompt in the title.
         std::string pid = spawnInSession(session, {"xterm", "-title", "dp-xterm", "-e", "sh"});
         EXPECT_TRUE(waitFor([&] { return focusedOn(pid); })) << "xterm not focused";
         return "/usr/bin/xterm";
       },
       true},
      {"an empty workspace focused",
       [] {
         EXPECT_TRUE(swaymsg("workspace 2"));
         EXPECT_TRUE(waitFor([] { return layout().focusedPid.empty(); }));
         return "";
       },
       false},
      {"only a small window",
       [&] {
         std::string pid = windowClient(1);
         floatSmall(viewsOf(pid).at(0).conId);
         return insideWindowClient;
       },
       false},
      {"its big window on another workspace, a small one in front",
       [&] {
         twoWindowPid = windowClient(2);
         std::vector<View> views = viewsOf(twoWindowPid);
         if (views.size() < 2) return std::string("(its two windows never showed)");
         bigWindow = views.at(0).conId;
         EXPECT_TRUE(
             swaymsg("[con_id=" + std::to_string(bigWindow) + "] move container to workspace 3"));
         smallWindow = views.at(1).conId;
         floatSmall(smallWindow);
         return insideWindowClient;
       },
       false},
      {"its big window in the scratchpad",
       [&] {
         EXPECT_TRUE(swaymsg("[con_id=" + std::to_string(bigWindow) + "] move scratchpad"));
         // The move leaves the focus where the window was: back to the small one.
         EXPECT_TRUE(waitFor([&] {
           swaymsg("[con_id=" + std::to_string(smallWindow) + "] focus");
           return focusedOn(twoWindowPid);
         }));
         return insideWindowClient;
       },
       false},
      {"its big window back from the scratchpad",
       [&] {
         EXPECT_TRUE(swaymsg("[con_id=" + std::to_string(bigWindow) + "] scratchpad show"));
         EXPECT_TRUE(waitFor([&] {
           for (const View& v : viewsOf(twoWindowPid))
             if (v.conId == bigWindow) return v.visible && v.focused;
           return false;
         }));
         return insideWindowClient;
       },
       true},
      {"an X11 client naming another live process in _NET_WM_PID",
       [&] {
         const std::string other = spawnInSession(session, {"sleep", "1000"});
         windowClients.push_back(
             startInSession(session, {insideWindowClient, "--wm-pid", other, "--size", "400x300"}));
         std::string line;
         EXPECT_TRUE(testsupport::readLine(windowClients.back(), 10s, &line)) << "no window";
         const std::string own = std::to_string(windowClients.back().pid);
         // The compositor may name either process; the probe must name the client's.
         std::string named;
         EXPECT_TRUE(waitFor([&] {
           named = layout().focusedPid;
           return named == own || named == other;
         })) << "not focused";
         std::printf("sway names %s for the forging client\n",
                     named == own ? "the client" : "the other");
         return insideWindowClient;
       },
       true},
  };
  testsupport::runProbeCases(cases, [] { return runInSession(session, {insideProbe}); });
  for (RunningChild& client : windowClients) testsupport::finishChild(client, 5s);
}

// A frozen compositor costs the probe its deadline, not its answer: the default line, in time.
TEST_F(ToolsUnderSway, ProbeOutlastsAFrozenCompositor) {
  const pid_t sway = std::stoi(session.env["SWAY_PID"]);
  ASSERT_EQ(kill(sway, SIGSTOP), 0);
  auto before = std::chrono::steady_clock::now();
  std::optional<testsupport::ReportLine> line =
      testsupport::checkedProbeLine(runInSession(session, {insideProbe}, 5s));
  auto took = std::chrono::steady_clock::now() - before;
  ASSERT_EQ(kill(sway, SIGCONT), 0);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->path, "");
  EXPECT_FALSE(line->shown);
  EXPECT_LT(took, 3s) << "the query's deadline did not hold";
}

struct SentryCase {
  const char* name;
  std::function<void(Pointer& native, Pointer& x11)> act;
  std::string output;
  int drags;  // drags begun at least, as XdndSelection's owner changes show them; 0: none
};

TEST_F(ToolsUnderSway, SentryReportsX11DragsAndNeverHalfADrag) {
  Pointer native({insidePointer, std::to_string(kLayoutWidth), std::to_string(kLayoutHeight)});
  ASSERT_TRUE(native.ready()) << "no virtual pointer";
  Pointer x11({insideX11Pointer});
  ASSERT_TRUE(x11.ready()) << "no XTest pointer";
  nativePid =
      spawnInSession(session, {"env", "GDK_BACKEND=wayland", "gtk3-demo", "--run", "clipboard"});
  x11AppPid =
      spawnInSession(session, {"env", "GDK_BACKEND=x11", "gtk3-demo", "--run", "clipboard"});
  // On the drag source of the pid's dialog: a drag, or a click.
  auto dragOn = [](const std::string& pid, Pointer& p) {
    auto [x, y] = dragSourceOf(pid);
    drag(p, x, y, 50, -30);
  };
  auto clickOn = [](const std::string& pid, Pointer& p) {
    auto [x, y] = dragSourceOf(pid);
    click(p, x, y);
  };
  // A native drag dropped on the X11 app's dialog, moved clear of the native one: Xwayland
  // takes part as the drop target.
  auto dropOnX11 = [&](Pointer& p) {
    View target;
    EXPECT_TRUE(waitFor([&] {
      swaymsg("[pid=" + x11AppPid +
              " title=\"^Clipboard$\"] floating enable, move absolute position 850 550");
      for (const View& v : viewsOf(x11AppPid))
        if (v.x >= 850 && v.width < kLayoutWidth - 100) target = v;
      return target.width > 0;
    })) << "the X11 dialog did not move";
    auto [x, y] = dragSourceOf(nativePid);
    drag(p, x, y, target.x + target.width / 2 - x, target.y + target.height / 2 - y);
  };
  const std::string oneDrag = std::string(kStart) + kEnd;
  const std::vector<SentryCase> cases = {
      {"an X11 drag", [&](Pointer&, Pointer& x) { dragOn(x11AppPid, x); }, oneDrag, 1},
      {"a native drag, unseen by X11's pointer",
       [&](Pointer& n, Pointer&) { dragOn(nativePid, n); }, "", 1},
      {"a native click", [&](Pointer& n, Pointer&) { clickOn(nativePid, n); }, "", 0},
      {"an X11 click", [&](Pointer&, Pointer& x) { clickOn(x11AppPid, x); }, "", 0},
      {"a native drag dropped on an X11 window", [&](Pointer& n, Pointer&) { dropOnX11(n); }, "",
       1},
      {"native drags and clicks around an X11 drag",
       [&](Pointer& n, Pointer& x) {
         dragOn(nativePid, n);
         clickOn(nativePid, n);
         clickOn(x11AppPid, x);
         dropOnX11(n);
         dragOn(x11AppPid, x);
         dragOn(nativePid, n);
         dragOn(nativePid, n);
         clickOn(nativePid, n);
       },
       oneDrag, 5},
  };
  for (const SentryCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunningChild watch = startInSession(session, {insideOwnerWatch});
    std::string line;
    ASSERT_TRUE(testsupport::readLine(watch, 10s, &line) && line == "ready") << line;
    RunningChild sentry = startInSession(session, {insideSentry});
    std::this_thread::sleep_for(1s);  // connected and watching
    c.act(native, x11);
    ChildResult end = testsupport::finishChild(sentry, 5s);
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(end.err, "");
    EXPECT_EQ(end.out, c.output);
    ChildResult owners = testsupport::finishChild(watch, 5s);
    std::size_t begun = 0;
    for (std::size_t at = owners.out.find("owner"); at != std::string::npos;
         at = owners.out.find("owner", at + 1))
      ++begun;
    // An X11 drag may give the selection more than one owner on its way.
    if (c.drags == 0)
      EXPECT_EQ(begun, 0u) << "a click began a drag";
    else
      EXPECT_GE(begun, std::size_t(c.drags)) << "the drags did not happen as meant";
  }
}

// sightcheck says what the sentry's drags above showed: every application, X11 drags only.
TEST_F(ToolsUnderSway, SightcheckSaysDragsAreSeenThroughXwaylandOnly) {
  testsupport::ChildResult r = testsupport::runInSession(session, {insideSightcheck});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\"desktop\":\"sway\",\"platform\":\"linux\",\"probe\":\"all\",\"reasons\":"
            "[\"native-drags-unseen\"],\"sentry\":\"x11\",\"session\":\"wayland\"}\n");
}

}  // namespace
