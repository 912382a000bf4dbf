// The built activeprobe and grabsentry run as a host runs them, as the session's user, under one
// real headless KWin (5.27 here, 6.3 and 6.7 in the Debian 13 and 14 chroots, Debian unstable's in
// its own; the generation comes from DESKTOP_GENERATION: 5, 6, 6.7 or sid), against real native and
// Xwayland windows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/desktop_cases.h"
#include "tests/support/desktop_session.h"
#include "tests/support/report_json.h"

namespace {

using namespace std::chrono_literals;
using namespace testsupport;

constexpr char kStart[] = "{\"drag\":true}";
constexpr char kEnd[] = "{\"drag\":false}";

std::string generation() { return testsupport::desktopGeneration("5"); }

testsupport::DesktopSession session;
// Inside the session's root: the copies of the tools and helpers.
std::string insideProbe, insideSentry, insideWindowClient, insidePointer, insideXdndOwner,
    insideX11Pointer;
std::string insideSightcheck;
// KWin's answers to our test scripts come as method calls to a name no one owns, which this
// monitor reads.
RunningChild monitor;
int scriptsRun = 0;

std::string hostPath(const std::string& insidePath) {
  return testsupport::hostPath(session, insidePath);
}

std::string runtimeDir() { return session.env["XDG_RUNTIME_DIR"]; }

// A file inside the session's runtime directory, owned by the session's user.
std::string writeInside(const std::string& name, const std::string& text, mode_t mode = 0644) {
  const std::string insidePath = runtimeDir() + "/" + name;
  const std::string host = hostPath(insidePath);
  std::ofstream(host, std::ios::trunc) << text;
  struct stat dir {};
  stat(hostPath(runtimeDir()).c_str(), &dir);
  EXPECT_EQ(chown(host.c_str(), dir.st_uid, dir.st_gid), 0) << host;
  chmod(host.c_str(), mode);
  return insidePath;
}

std::string qdbus() { return generation() == "5" ? "qdbus" : "qdbus6"; }

// Runs a test-only KWin script whose body calls report(text) once; returns that text, absent
// when KWin did not run it within the timeout.
std::optional<std::string> askKwinScript(const std::string& body,
                                         std::chrono::milliseconds timeout = 3s) {
  const std::string tag = "t" + std::to_string(++scriptsRun);
  const std::string name = "desktopprobes-test-" + tag;
  const std::string path = writeInside(
      name + ".js",
      "function report(text) {\n"
      "  callDBus(\"org.desktopprobes.Nobody\", \"/\", \"org.desktopprobes.TestReport\", "
      "\"Report\", \"" +
          tag +
          " \" + text);\n"
          "}\n"
          "var list = workspace.windowList !== undefined ? workspace.windowList() : "
          "workspace.clientList();\n"
          "var active = workspace.activeWindow !== undefined ? workspace.activeWindow : "
          "workspace.activeClient;\n" +
          body +
          "\ncallDBus(\"org.kde.KWin\", \"/Scripting\", \"org.kde.kwin.Scripting\", "
          "\"unloadScript\", \"" +
          name + "\");\n");
  runInSession(session, {qdbus(), "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.loadScript",
                         path, name});
  runInSession(session, {qdbus(), "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.start"});
  const std::string prefix = "string \"" + tag + " ";
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::optional<std::string> text;
  std::string line;
  while (!text && std::chrono::steady_clock::now() < until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (!testsupport::readLine(monitor, std::max(left, 1ms), &line)) break;
    if (auto at = line.find(prefix); at != std::string::npos) {
      text = line.substr(at + prefix.size());
      if (!text->empty() && text->back() == '"') text->pop_back();
    }
  }
  std::filesystem::remove(hostPath(path));
  return text;
}

// The pid KWin gives its active window ("" for none).
std::string activePid() {
  return askKwinScript("report(active && active.pid > 0 ? String(active.pid) : '');").value_or("?");
}

// Activates the window titled "Clipboard" of a process (gtk3-demo's clipboard demo), minimizes
// every other window (activation alone leaves it under others) and gives its frame.
struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
};
Frame clipboardFrame(const std::string& pid) {
  Frame frame;
  EXPECT_TRUE(waitFor([&] {
    std::optional<std::string> text = askKwinScript(
        "var found = '';\n"
        "for (var i = 0; i < list.length; ++i) {\n"
        "  var w = list[i];\n"
        // KWin numbers repeated captions: "Clipboard <2>".
        "  if (w.pid !== " +
        pid +
        " || String(w.caption).indexOf('Clipboard') !== 0) {\n"
        "    w.minimized = true;\n"
        "    continue;\n"
        "  }\n"
        "  w.minimized = false;\n"
        "  if (workspace.activeWindow !== undefined) workspace.activeWindow = w;\n"
        "  else workspace.activeClient = w;\n"
        "  var g = w.frameGeometry;\n"
        "  found = [Math.round(g.x), Math.round(g.y), Math.round(g.width), Math.round(g.height)]"
        ".join(' ');\n"
        "}\n"
        "report(found);");
    if (!text) return false;
    std::istringstream in(*text);
    return static_cast<bool>(in >> frame.x >> frame.y >> frame.width >> frame.height);
  })) << "no clipboard dialog of "
      << pid;
  std::this_thread::sleep_for(300ms);  // drawn at its place: nothing outside the app tells
  return frame;
}

// Sends a process's windows wider than 400 to the second virtual desktop (KWin 6: desktop
// objects; 5: numbers, and workspace.desktops is their count); gives how many it sent.
int toSecondDesktop(const std::string& pid) {
  std::optional<std::string> moved = askKwinScript(
      "var moved = 0;\n"
      "for (var i = 0; i < list.length; ++i) {\n"
      "  var w = list[i];\n"
      "  if (w.pid !== " +
      pid +
      " || w.frameGeometry.width <= 400) continue;\n"
      "  if (typeof workspace.desktops === 'number') w.desktop = 2;\n"
      "  else w.desktops = [workspace.desktops[1]];\n"
      "  ++moved;\n"
      "}\n"
      "report(String(moved));");
  return moved ? std::atoi(moved->c_str()) : 0;
}

// KWin's loaded scripts: its objects named by number, under / (5) or /Scripting (6).
int loadedScripts() {
  std::istringstream objects(runInSession(session, {qdbus(), "org.kde.KWin"}).out);
  int count = 0;
  for (std::string line; std::getline(objects, line);) {
    std::string number;
    if (line.starts_with("/Scripting/Script"))
      number = line.substr(17);
    else if (line.size() > 1 && line[0] == '/')
      number = line.substr(1);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) ++count;
  }
  return count;
}

int ourFiles() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(hostPath(runtimeDir())))
    if (entry.path().filename().string().starts_with("desktopprobes-kwin-")) ++count;
  return count;
}

pid_t kwinPid() { return std::stoi(session.env["COMPOSITOR_PID"]); }

// A pointer helper that answers "ok" once the compositor (fake_pointer) or the X server
// (x11_pointer) has each command. Steps come a moment apart, as a hand gives them: GTK starts no
// drag from events that come at once.
class Pointer {
 public:
  Pointer(const std::string& program, bool saysReady) : child_(startInSession(session, {program})) {
    std::string line;
    ready_ = !saysReady || (testsupport::readLine(child_, 10s, &line) && line == "ok");
  }
  ~Pointer() { testsupport::finishChild(child_, 5s); }
  bool ready() const { return ready_; }
  bool send(const std::string& command) {
    std::string text = command + "\n";
    if (write(child_.stdinFd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      return false;
    std::string line;
    bool ok = testsupport::readLine(child_, 5s, &line) && line == "ok";
    EXPECT_TRUE(ok) << command << ": " << line;
    return ok;
  }
  void steps(const std::vector<std::string>& commands, std::chrono::milliseconds apart) {
    for (const std::string& c : commands) {
      if (c == "pause") {
        std::this_thread::sleep_for(250ms);
        continue;
      }
      send(c);
      std::this_thread::sleep_for(apart);
    }
  }

 private:
  RunningChild child_;
  bool ready_ = false;
};

std::string move(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y); }

// A native drag from the clipboard demo's first image (near its bottom left), or a click in its
// window away from its drag sources.
void nativeDrag(Pointer& pointer, const std::string& pid) {
  Frame f = clipboardFrame(pid);
  const int x = f.x + 22, y = f.y + f.height - 28;
  std::vector<std::string> steps = {move(x, y), move(x, y), "pause", "down", "pause"};
  for (int i = 1; i <= 10; ++i) steps.push_back(move(x + 5 * i, y - 3 * i));
  steps.insert(steps.end(), {"pause", "up"});
  pointer.steps(steps, 50ms);
}

void nativeClick(Pointer& pointer, const std::string& pid) {
  Frame f = clipboardFrame(pid);
  const int x = f.x + f.width / 2, y = f.y + 20;
  pointer.steps({move(x, y), move(x, y), "down", "up"}, 50ms);
}

// An X11 drag from the active clipboard demo's first image, through Xwayland: KWin 5.27's
// Xwayland takes xdotool's warps (it has no libei); later ones take only absolute XTest moves
// (KWin 6.7 never sees a warp inside Xwayland).
void x11Drag(Pointer& x11) {
  std::map<std::string, int> geometry;
  std::istringstream shell(
      runInSession(session,
                   {"sh", "-c", "xdotool getwindowgeometry --shell \"$(xdotool getactivewindow)\""})
          .out);
  for (std::string line; std::getline(shell, line);)
    if (auto eq = line.find('='); eq != std::string::npos)
      geometry[line.substr(0, eq)] = std::atoi(line.substr(eq + 1).c_str());
  const int x = geometry["X"] + 22, y = geometry["Y"] + geometry["HEIGHT"] - 28;
  if (generation() == "5") {
    runInSession(session, {"xdotool",
                           "mousemove",
                           std::to_string(x),
                           std::to_string(y),
                           "sleep",
                           "0.2",
                           "mousedown",
                           "1",
                           "sleep",
                           "0.2",
                           "mousemove_relative",
                           "5",
                           "-3",
                           "sleep",
                           "0.03",
                           "mousemove_relative",
                           "5",
                           "-3",
                           "sleep",
                           "0.03",
                           "mousemove_relative",
                           "10",
                           "-6",
                           "sleep",
                           "0.03",
                           "mousemove_relative",
                           "10",
                           "-6",
                           "sleep",
                           "0.03",
                           "mousemove_relative",
                           "20",
                           "-12",
                           "sleep",
                           "0.3",
                           "mouseup",
                           "1"});
    return;
  }
  x11.steps({move(x, y), move(x, y), "pause", "press", "pause", move(x + 5, y - 3),
             move(x + 10, y - 6), move(x + 20, y - 12), move(x + 30, y - 18), move(x + 50, y - 30),
             "pause", "pause", "release"},
            30ms);
}

// Our KWin module: built in the session's root against its KWin, installed for its user.
std::string installedModule;

std::string nameOwner(const std::string& name) {
  return trimmed(runInSession(session, {qdbus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus.GetNameOwner", name})
                     .out);
}

// Whether our module owns its name from KWin's own connection.
bool moduleAnswers() {
  const std::string owner = nameOwner("org.desktopprobes.KWin");
  return !owner.empty() && owner == nameOwner("org.kde.KWin");
}

// Loaded without a restart: an effect on KWin 5, a plugin on 6; KWin's own answer.
bool loadModule(const std::string& id = "desktopprobes") {
  const ChildResult r = generation() == "5"
                            ? runInSession(session, {qdbus(), "org.kde.KWin", "/Effects",
                                                     "org.kde.kwin.Effects.loadEffect", id})
                            : runInSession(session, {qdbus(), "org.kde.KWin", "/Plugins",
                                                     "org.kde.KWin.Plugins.LoadPlugin", id});
  return trimmed(r.out) == "true";
}

void unloadModule() {
  if (generation() == "5")
    runInSession(session, {qdbus(), "org.kde.KWin", "/Effects", "org.kde.kwin.Effects.unloadEffect",
                           "desktopprobes"});
  else
    runInSession(session, {qdbus(), "org.kde.KWin", "/Plugins", "org.kde.KWin.Plugins.UnloadPlugin",
                           "desktopprobes"});
}

// KWin's context switches, all its threads.
long kwinContextSwitches() {
  long total = 0;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(kwinPid()) + "/task")) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.find("ctxt_switches:") != std::string::npos)
        total += std::atol(line.substr(line.find(':') + 1).c_str());
  }
  return total;
}

class ToolsUnderKwin : public testing::Test {
 protected:
  static void SetUpTestSuite() { startSuite(); }
  static void startSuite() {
    if (geteuid() != 0) return;
    session = testsupport::startDesktopSession(KWIN_SESSION_SCRIPT, generation(),
                                               KWIN_TOOLS_STATE_DIR + generation());
    if (!session.started) return;
    // Beside the session's own programs, in bin/ of its runtime directory.
    const std::string bin = runtimeDir() + "/bin";
    auto copy = [&](const std::string& from, const std::string& name) {
      return testsupport::copyIntoSession(session, from, bin + "/" + name);
    };
    const testsupport::ToolsInside tools = testsupport::copyToolsIntoSession(session, bin);
    insideProbe = tools.probe;
    insideSentry = tools.sentry;
    insideSightcheck = tools.sightcheck;
    insideWindowClient = copy(WINDOW_CLIENT_PATH, "window_client");
    insidePointer = copy(FAKE_POINTER_PATH, "fake_pointer");
    insideXdndOwner = copy(XDND_OWNER_PATH, "xdnd_owner");
    insideX11Pointer = copy(X11_POINTER_PATH, "x11_pointer");

    // KWin 5 offers its fake-input protocol to a program whose .desktop file asks for it (KWin 6
    // finds no such file for a test program: its session skips the check, see kwin_session).
    const std::string user = session.env["KWIN_USER"];
    const std::string home = hostPath("/home/" + user);
    std::filesystem::create_directories(home + "/.local/share/applications");
    std::ofstream(home + "/.local/share/applications/desktopprobes-fake-pointer.desktop")
        << "[Desktop Entry]\nType=Application\nName=desktop-probes test pointer\nExec="
        << insidePointer << "\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
    struct stat owner {};
    stat(home.c_str(), &owner);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home + "/.local"))
      lchown(entry.path().c_str(), owner.st_uid, owner.st_gid);
    lchown((home + "/.local").c_str(), owner.st_uid, owner.st_gid);
    runInSession(session,
                 {"sh", "-c",
                  "if command -v kbuildsycoca6 >/dev/null; then kbuildsycoca6 --noincremental; "
                  "else kbuildsycoca5 --noincremental; fi"},
                 60s);
    // KWin 5 drops the input of the first program it grants the protocol to.
    ChildOptions warmUp;
    warmUp.input = "move 1 1\nmove 2 2\n";
    testsupport::runChild(session.script, testsupport::inSession(session, {insidePointer}, warmUp));

    monitor =
        startInSession(session, {"dbus-monitor", "--session",
                                 "type='method_call',interface='org.desktopprobes.TestReport'"});
    // Ready once a script's report comes through.
    session.started = waitFor([] { return askKwinScript("report('ready');", 1s) == "ready"; });
  }
  static void TearDownTestSuite() {
    if (monitor.pid > 0) testsupport::killChild(monitor);
    if (!session.stateDir.empty()) testsupport::stopDesktopSession(session);
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "KWin runs as a test user that only root can set up";
    ASSERT_TRUE(session.started) << "KWin " << generation() << " did not start";
  }
};

// One X11 window client whose windows stay while its input is open; its window ids, in order.
struct WindowClient {
  RunningChild child;
  std::vector<std::string> windows;
  std::string pid() const { return std::to_string(child.pid); }
};

// KWin trusts _NET_WM_PID only with the client machine named.
WindowClient startWindowClient(const std::string& wmPid, int count,
                               const std::vector<std::string>& options) {
  std::vector<std::string> argv = {
      "sh",
      "-c",
      "pid=$1; shift; [ \"$pid\" = self ] && pid=$$; "
      "exec \"$0\" --wm-pid \"$pid\" --client-machine \"$(hostname)\" \"$@\"",
      insideWindowClient,
      wmPid,
      "--count",
      std::to_string(count)};
  argv.insert(argv.end(), options.begin(), options.end());
  WindowClient client{startInSession(session, argv), {}};
  for (int i = 0; i < count; ++i) {
    std::string line;
    EXPECT_TRUE(testsupport::readLine(client.child, 10s, &line)) << "no window";
    client.windows.push_back(line);
  }
  return client;
}

// KWin keeps a new X11 window from taking the focus from a native one: it is activated.
void activateX11(const std::string& window, const std::string& pid) {
  EXPECT_TRUE(waitFor([&] {
    runInSession(session, {"xdotool", "windowactivate", window});
    return activePid() == pid;
  })) << "window "
      << window << " of " << pid << " not active";
}

// The probe's cases, run by the script (no module) and by the module; probe runs one.
void probeNamesWhatIsInFront(const std::function<ChildResult()>& probe) {
  std::vector<WindowClient> clients;
  const std::string clientPath = insideWindowClient;
  std::vector<ProbeCase> cases = {
      {"nothing focused", [] { return ""; }, false},
      {"an Xwayland xterm in front",
       [] {
         std::string pid = spawnInSession(session, {"xterm", "-geometry", "100x30"});
         EXPECT_TRUE(waitFor([&] { return activePid() == pid; })) << "xterm not active";
         return "/usr/bin/xterm";
       },
       true},
      {"only a small window",
       [] {
         std::string pid = spawnInSession(session, {"xterm", "-geometry", "4x2"});
         EXPECT_TRUE(waitFor([&] { return activePid() == pid; })) << "small xterm not active";
         return "/usr/bin/xterm";
       },
       false},
      {"a native app in front",
       [] {
         std::string pid = spawnInSession(
             session, {"env", "GDK_BACKEND=wayland", "gtk3-demo", "--run", "clipboard"});
         EXPECT_TRUE(waitFor([&] { return activePid() == pid; })) << "gtk3-demo not active";
         return "/usr/bin/gtk3-demo";
       },
       true},
      {"one process: a big window minimized, a small one active",
       [&] {
         clients.push_back(startWindowClient(
             "self", 2, {"--size", "800x600", "--size", "40x40", "--first-iconic"}));
         activateX11(clients.back().windows.back(), clients.back().pid());
         return clientPath;
       },
       false},
      {"one process: a big window on another desktop, a small one active",
       [&] {
         if (runInSession(session, {qdbus(), "org.kde.KWin", "/VirtualDesktopManager",
                                    "org.kde.KWin.VirtualDesktopManager.createDesktop", "1", "two"})
                 .exitStatus != 0)
           runInSession(session, {"xdotool", "set_num_desktops", "2"});
         clients.push_back(startWindowClient("self", 2, {"--size", "800x600", "--size", "40x40"}));
         // A KWin script sends the big window there: KWin 6.7 tells X11 clients of one desktop
         // only.
         EXPECT_TRUE(waitFor([&] { return toSecondDesktop(clients.back().pid()) == 1; }));
         activateX11(clients.back().windows.back(), clients.back().pid());
         return clientPath;
       },
       false},
      // KWin up to 6.3 takes the pid from _NET_WM_PID; the probe must not: its own path, or none,
      // never the other's.
      {"an X11 client naming another live process in _NET_WM_PID",
       [&] {
         const std::string other = spawnInSession(session, {"sleep", "1000"});
         clients.push_back(startWindowClient(other, 1, {"--size", "800x600"}));
         const std::string own = clients.back().pid();
         EXPECT_TRUE(waitFor([&] {
           runInSession(session, {"xdotool", "windowactivate", clients.back().windows.back()});
           std::string named = activePid();
           return named == own || named == other;
         })) << "the forging client not active";
         return clientPath;
       },
       true},
  };
  // An X11 process's other window than the active one: the module names every X11 window, KWin 5
  // shows the script their ids, and on KWin 6 the probe finds them in Xwayland's stacking list by
  // the places the script gives.
  cases.push_back(
      {"one process: a big window on screen, a small one active",
       [&] {
         clients.push_back(startWindowClient("self", 2, {"--size", "400x300", "--size", "30x30"}));
         activateX11(clients.back().windows.back(), clients.back().pid());
         return clientPath;
       },
       true});
  testsupport::runProbeCases(cases, probe);
  for (WindowClient& client : clients) testsupport::finishChild(client.child, 5s);
}

TEST_F(ToolsUnderKwin, ProbeNamesWhatIsInFront) {
  probeNamesWhatIsInFront([] { return runInSession(session, {insideProbe}); });
}

// A frozen compositor: the default line within a second, and, once resumed, no script left.
// Timed inside the session, so the harness's own start-up does not count.
TEST_F(ToolsUnderKwin, ProbeOutlastsAFrozenCompositor) {
  ASSERT_EQ(kill(kwinPid(), SIGSTOP), 0);
  ChildResult timed = runInSession(
      session,
      {"sh", "-c", "s=$(date +%s%N); \"$0\"; echo $((($(date +%s%N) - s) / 1000000))", insideProbe},
      5s);
  ASSERT_EQ(kill(kwinPid(), SIGCONT), 0);
  const auto lineEnd = timed.out.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << timed.out;
  ChildResult probeRun = timed;
  probeRun.out = timed.out.substr(0, lineEnd + 1);
  std::optional<testsupport::ReportLine> line = testsupport::checkedProbeLine(probeRun);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->path, "");
  EXPECT_FALSE(line->shown);
  EXPECT_LT(std::atoi(timed.out.c_str() + lineEnd + 1), 1000) << "ms: " << timed.out;
  EXPECT_TRUE(waitFor([] { return loadedScripts() == 0; })) << "a script stayed loaded";
}

// 50 probes in a row: no script stays loaded, no file stays, KWin's memory flat (a script left
// loaded costs about 370 KB: 50 of them would pass the tolerance).
TEST_F(ToolsUnderKwin, ManyProbesLeaveNothingBehind) {
  for (int i = 0; i < 5; ++i) runInSession(session, {insideProbe});
  ASSERT_TRUE(waitFor([] { return loadedScripts() == 0; }));
  const long before = testsupport::statusKib(kwinPid(), "VmRSS");
  for (int i = 0; i < 50; ++i) testsupport::checkedProbeLine(runInSession(session, {insideProbe}));
  EXPECT_TRUE(waitFor([] { return loadedScripts() == 0; })) << loadedScripts() << " loaded";
  EXPECT_EQ(ourFiles(), 0);
  const long after = testsupport::statusKib(kwinPid(), "VmRSS");
  std::printf("KWin RSS before %ld KiB, after %ld KiB\n", before, after);
  EXPECT_LT(after - before, 6000);
}

// X11 drags through Xwayland are reported, start and end; native drags and clicks and X11 clicks
// never are. Each check of "no line" is closed by an X11 drag, whose two lines must come first.
TEST_F(ToolsUnderKwin, SentryReportsX11DragsOnly) {
  // The native app logs its Wayland requests: a start_drag there shows a native drag began.
  const std::string nativePid = spawnInSession(
      session, {"sh", "-c",
                "GDK_BACKEND=wayland WAYLAND_DEBUG=client exec gtk3-demo --run clipboard "
                "2>\"$XDG_RUNTIME_DIR/native.wayland\""});
  auto nativeDragsBegun = [] {
    std::ifstream log(hostPath(runtimeDir() + "/native.wayland"));
    int count = 0;
    for (std::string line; std::getline(log, line);)
      if (line.find("start_drag(") != std::string::npos) ++count;
    return count;
  };
  const std::string x11Pid =
      spawnInSession(session, {"env", "GDK_BACKEND=x11", "gtk3-demo", "--run", "clipboard"});
  // Each app's dialog is waited for where it is first used (clipboardFrame).
  Pointer native(insidePointer, false);
  ASSERT_TRUE(native.send(move(1, 1))) << "no fake-input pointer";
  Pointer x11(insideX11Pointer, true);
  ASSERT_TRUE(x11.ready()) << "no XTest pointer";

  RunningChild sentry = startInSession(session, {insideSentry});
  ASSERT_GT(sentry.pid, 0);
  // Watching once its input watch, installed after the desktop is chosen, runs as a thread.
  ASSERT_TRUE(waitFor([&] {
    return std::distance(
               std::filesystem::directory_iterator("/proc/" + std::to_string(sentry.pid) + "/task"),
               std::filesystem::directory_iterator{}) >= 2;
  }));
  auto xdndOwner = [] { return trimmed(runInSession(session, {insideXdndOwner}).out); };
  auto nextLine = [&] {
    std::string line;
    testsupport::readLine(sentry, 5s, &line);
    return line;
  };
  auto expectOneX11Drag = [&] {
    clipboardFrame(x11Pid);
    x11Drag(x11);
    EXPECT_EQ(nextLine(), kStart);
    EXPECT_EQ(nextLine(), kEnd);
  };

  {
    SCOPED_TRACE("a native drag and click: no line");
    // Native input first, while no X11 drag has claimed the drag selection. KWin 5 and 6.3 show a
    // native drag to Xwayland as the selection's new owner, which the sentry must still not
    // report; KWin 6.7 (and unstable's, newer) leaves Xwayland no trace of it, so there the app's
    // own start_drag shows the drag began. A busy machine may keep GTK from taking an attempt for
    // a drag: up to three.
    const std::string ownerBefore = xdndOwner();
    const int begunBefore = nativeDragsBegun();
    const bool ownerShows = generation() == "5" || generation() == "6";
    auto begun = [&] {
      return nativeDragsBegun() > begunBefore && (!ownerShows || xdndOwner() != "0");
    };
    for (int attempt = 0; attempt < 3 && !begun(); ++attempt) {
      nativeDrag(native, nativePid);
      waitFor(begun);
    }
    EXPECT_GT(nativeDragsBegun(), begunBefore) << "no native drag began";
    if (ownerShows) {
      EXPECT_EQ(ownerBefore, "0");
      EXPECT_NE(xdndOwner(), "0") << "the native drag did not reach Xwayland";
    }
    nativeClick(native, nativePid);
  }
  {
    SCOPED_TRACE("an X11 drag: start then end");
    expectOneX11Drag();
  }
  {
    SCOPED_TRACE("native drags and clicks, an X11 click: no line");
    nativeDrag(native, nativePid);
    x11.steps({"press", "release"}, 30ms);
    nativeClick(native, nativePid);
    nativeDrag(native, nativePid);
    expectOneX11Drag();
  }
  ChildResult end = testsupport::finishChild(sentry, 5s);
  EXPECT_EQ(end.out, "") << "lines after the last drag";
  EXPECT_EQ(end.err, "");
  EXPECT_EQ(end.exitStatus, 0) << "the sentry at end of input";
}

// sightcheck's line without our module answering: every application, X11 drags only, and why.
std::string lineWithoutModule(const std::string& why) {
  return "{\"desktop\":\"kwin\",\"platform\":\"linux\",\"probe\":\"all\",\"reasons\":"
         "[\"native-drags-unseen\",\"" +
         why + "\"],\"sentry\":\"x11\",\"session\":\"wayland\"}\n";
}

// sightcheck says what the sentry's drags above showed, and that the module is not installed.
TEST_F(ToolsUnderKwin, SightcheckSaysDragsAreSeenThroughXwaylandOnly) {
  testsupport::ChildResult r = testsupport::runInSession(session, {insideSightcheck});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, lineWithoutModule("kwin-module-not-installed"));
}

// With our module loaded (built here against this KWin, loaded without a restart).
class ModuleUnderKwin : public ToolsUnderKwin {
 protected:
  static void SetUpTestSuite() {
    startSuite();
    if (!session.started) return;
    ChildOptions build;
    build.args = {"module", session.stateDir, KWIN_MODULE_SOURCE_DIR};
    build.timeout = 300s;
    ChildResult built = testsupport::runChild(session.script, build);
    installedModule = trimmed(built.out);
    session.started = !installedModule.empty() && loadModule() && waitFor(moduleAnswers);
    if (!session.started) std::fprintf(stderr, "no module: %s\n", built.err.c_str());
  }
};

// A sentry under KWin, once its watches are in place.
RunningChild startSentry() {
  RunningChild sentry = startInSession(session, {insideSentry});
  EXPECT_TRUE(waitFor([&] {
    return std::distance(
               std::filesystem::directory_iterator("/proc/" + std::to_string(sentry.pid) + "/task"),
               std::filesystem::directory_iterator{}) >= 2;
  }));
  // Its Watch goes out once the bus has named both owners: a moment.
  std::this_thread::sleep_for(500ms);
  return sentry;
}

std::string nextLine(RunningChild& sentry) {
  std::string line;
  testsupport::readLine(sentry, 5s, &line);
  return line;
}

void expectQuietEnd(RunningChild& sentry) {
  ChildResult end = testsupport::finishChild(sentry, 5s);
  EXPECT_EQ(end.out, "") << "lines after the last drag";
  EXPECT_EQ(end.err, "");
  EXPECT_EQ(end.exitStatus, 0) << "the sentry at end of input";
}

// First, before any application runs: nothing of the module wakes KWin while nobody watches, nor
// while a watcher waits and nobody touches the mouse (nothing polls). KWin wakes now and then for
// its own reasons: a state's figure is its quietest second of five, which a poll never has.
TEST_F(ModuleUnderKwin, IdleCostsKwinNothing) {
  auto quietestSecond = [] {
    long least = -1;
    for (int i = 0; i < 5; ++i) {
      const long before = kwinContextSwitches();
      std::this_thread::sleep_for(1s);
      const long in = kwinContextSwitches() - before;
      if (least < 0 || in < least) least = in;
    }
    return least;
  };
  const long nobody = quietestSecond();
  RunningChild sentry = startSentry();
  const long watched = quietestSecond();
  std::printf(
      "KWin context switches in its quietest idle second: %ld with nobody watching, %ld "
      "watched\n",
      nobody, watched);
  EXPECT_LE(nobody, 1);
  EXPECT_LE(watched, 1);
  expectQuietEnd(sentry);
}

// The probe answered by the module alone: its runtime directory, which others may write to here, is
// one the script path refuses to write a script in.
TEST_F(ModuleUnderKwin, ProbeNamesWhatIsInFront) {
  runInSession(session, {"sh", "-c", "rm -rf /tmp/dp-open && mkdir -m 0777 /tmp/dp-open"});
  probeNamesWhatIsInFront([] {
    return runInSession(session, {"env", "XDG_RUNTIME_DIR=/tmp/dp-open", insideProbe});
  });
}

// Native drags are reported through the module, clicks never; an X11 drag, which Xwayland sees
// and KWin 6.7 too, gives one start line. Each check of "no line" is closed by an X11 drag.
TEST_F(ModuleUnderKwin, SentryReportsNativeAndX11DragsOnce) {
  const std::string nativePid =
      spawnInSession(session, {"env", "GDK_BACKEND=wayland", "gtk3-demo", "--run", "clipboard"});
  const std::string x11Pid =
      spawnInSession(session, {"env", "GDK_BACKEND=x11", "gtk3-demo", "--run", "clipboard"});
  Pointer native(insidePointer, false);
  ASSERT_TRUE(native.send(move(1, 1))) << "no fake-input pointer";
  Pointer x11(insideX11Pointer, true);
  ASSERT_TRUE(x11.ready()) << "no XTest pointer";
  RunningChild sentry = startSentry();
  auto expectOneX11Drag = [&] {
    clipboardFrame(x11Pid);
    x11Drag(x11);
    EXPECT_EQ(nextLine(sentry), kStart);
    EXPECT_EQ(nextLine(sentry), kEnd);
  };
  {
    SCOPED_TRACE("a native drag: start then end");
    // A busy machine may keep GTK from taking an attempt for a drag: up to three.
    std::string line;
    for (int attempt = 0; attempt < 3 && line.empty(); ++attempt) {
      nativeDrag(native, nativePid);
      testsupport::readLine(sentry, 3s, &line);
    }
    EXPECT_EQ(line, kStart);
    EXPECT_EQ(nextLine(sentry), kEnd);
  }
  {
    SCOPED_TRACE("a native click: no line");
    nativeClick(native, nativePid);
    expectOneX11Drag();
  }
  {
    SCOPED_TRACE("an X11 click: no line");
    x11.steps({"press", "release"}, 30ms);
    expectOneX11Drag();
  }
  expectQuietEnd(sentry);
}

// A sentry started while the module is away takes it up when it comes, without a restart.
TEST_F(ModuleUnderKwin, SentryTakesUpTheModuleWhenItComes) {
  unloadModule();
  ASSERT_TRUE(waitFor([] { return !moduleAnswers(); })) << "the module stayed";
  const std::string nativePid =
      spawnInSession(session, {"env", "GDK_BACKEND=wayland", "gtk3-demo", "--run", "clipboard"});
  Pointer native(insidePointer, false);
  ASSERT_TRUE(native.send(move(1, 1))) << "no fake-input pointer";
  RunningChild sentry = startSentry();
  ASSERT_TRUE(loadModule());
  ASSERT_TRUE(waitFor(moduleAnswers));
  std::this_thread::sleep_for(500ms);
  std::string line;
  for (int attempt = 0; attempt < 3 && line.empty(); ++attempt) {
    nativeDrag(native, nativePid);
    testsupport::readLine(sentry, 3s, &line);
  }
  EXPECT_EQ(line, kStart);
  EXPECT_EQ(nextLine(sentry), kEnd);
  expectQuietEnd(sentry);
}

// sightcheck says what the sentry's drags showed with the module: every drag.
TEST_F(ModuleUnderKwin, SightcheckSaysEveryDragIsSeen) {
  testsupport::ChildResult r = testsupport::runInSession(session, {insideSightcheck});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\"desktop\":\"kwin\",\"platform\":\"linux\",\"probe\":\"all\",\"reasons\":"
            "[],\"sentry\":\"all\",\"session\":\"wayland\"}\n");
}

// A module built for another KWin release is refused by KWin, and the tools answer as without it.
// Under a name of its own: KWin keeps a library it once loaded for good, whatever the file becomes.
TEST_F(ModuleUnderKwin, ModuleOfAnotherKwinIsRefused) {
  const std::string other = generation() == "6" ? "6.7" : "6";
  ChildOptions build;
  build.args = {"build-module", other, KWIN_MODULE_SOURCE_DIR};
  build.timeout = 300s;
  const std::string foreign = trimmed(testsupport::runChild(session.script, build).out);
  ASSERT_TRUE(std::filesystem::exists(foreign)) << "no module built for KWin " << other;
  unloadModule();
  ASSERT_TRUE(waitFor([] { return !moduleAnswers(); })) << "the module stayed";
  const std::string foreignHere =
      std::filesystem::path(installedModule).replace_filename("desktopprobesother.so");
  std::filesystem::copy_file(foreign, foreignHere,
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_FALSE(loadModule("desktopprobesother")) << "KWin took a module built for KWin " << other;
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(moduleAnswers());
  EXPECT_TRUE(testsupport::checkedProbeLine(runInSession(session, {insideProbe})));
  // Our module's file stays installed, unloaded: KWin holds no module name.
  EXPECT_EQ(runInSession(session, {insideSightcheck}).out,
            lineWithoutModule("kwin-module-not-loaded"));
  RunningChild sentry = startSentry();
  EXPECT_EQ(kill(kwinPid(), 0), 0) << "KWin is gone";
  expectQuietEnd(sentry);
  std::filesystem::remove(foreignHere);
  EXPECT_TRUE(loadModule());
  EXPECT_TRUE(waitFor(moduleAnswers));
}

}  // namespace
