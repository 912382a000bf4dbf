// The built activeprobe and grabsentry under a real Hyprland (0.56 in the Debian 14 chroot, 0.57
// in the unstable one; the generation comes from DESKTOP_GENERATION) in a virtual machine booted
// once for the suite (hyprland_vm), run as the test user inside it against real native and
// Xwayland windows, the pointer driven through the virtual machine's tablet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "guest.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_cases.h"
#include "tests/support/desktop_session.h"
#include "tests/support/report_json.h"

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using hyprlandtest::shellQuoted;

constexpr char kStart[] = "{\"drag\":true}\n";
constexpr char kEnd[] = "{\"drag\":false}\n";
constexpr int kWidth = 1280, kHeight = 720;  // the virtual machine's one screen

std::string generation() { return testsupport::desktopGeneration("0.56"); }

testsupport::DesktopSession session;
hyprlandtest::GuestAgent agent;
hyprlandtest::Monitor monitor;
std::string userEnv;  // the session's environment, as Hyprland's clients have it, quoted for sh
std::string insideProbe, insideSentry, insideWindowClient, insideOwnerWatch;
bool ready = false;
std::string whyNotReady = "the virtual machine did not start";

// A script as the test user in the session.
hyprlandtest::GuestResult asUser(const std::string& command,
                                 std::chrono::seconds timeout = std::chrono::seconds(30)) {
  return agent.run("exec setpriv --reuid=" + session.env["HYPR_UID"] +
                       " --regid=" + session.env["HYPR_UID"] + " --init-groups env -i " + userEnv +
                       " sh -c " + shellQuoted(command),
                   timeout);
}

// Until the condition (sh, as the user) holds in the guest, polled there every tenth of a second,
// for as long as the guest needs to show it (20 s at most): each poll here would cost a process
// start under emulation.
bool guestWaitsFor(const std::string& condition) {
  return asUser("i=0; until " + condition +
                    "; do i=$((i+1)); [ $i -ge 200 ] && exit 1; "
                    "sleep 0.1; done",
                60s)
             .status == 0;
}

// Starts a program as the user, detached; its pid.
std::string spawn(const std::string& command) {
  return trimmed(asUser("setsid sh -c " + shellQuoted("exec " + command) +
                        " >/dev/null 2>&1 </dev/null & echo $!")
                     .out);
}

bool hyprctl(const std::string& args) { return asUser("hyprctl " + args).status == 0; }

// A dispatcher in each generation's words: up to 0.56 a name and its arguments, from 0.57 a Lua
// dispatcher (the old words are refused there).
bool dispatch(const std::string& upTo056, const std::string& from057) {
  return hyprctl("dispatch " + (generation() == "0.56" ? upTo056 : shellQuoted(from057)));
}

bool toWorkspace(int n) {
  return dispatch("workspace " + std::to_string(n),
                  "hl.dsp.focus({ workspace = " + std::to_string(n) + " })");
}

// The window a selector names ("pid:42", "address:0x..."), the same words in both.
bool focusWindow(const std::string& window) {
  return dispatch("focuswindow " + window, "hl.dsp.focus({ window = \"" + window + "\" })");
}

// Until the pid's window is the active one and Hyprland's client list has it mapped, then a
// moment for it to be drawn: the probe asks a desktop at rest.
std::string activePid();
bool settledOn(const std::string& pid);

nlohmann::json hyprJson(const std::string& what) {
  return nlohmann::json::parse(asUser("hyprctl -j " + what).out, nullptr, false);
}

// Whether the first monitor shows its special workspace: its name is empty while none is open
// (0.56 also gives it id 0; 0.57 no id at all).
bool specialShown(const nlohmann::json& monitors) {
  return monitors.is_array() && !monitors.empty() &&
         !monitors[0]["specialWorkspace"].value("name", "").empty();
}

std::string activePid() {
  nlohmann::json active = hyprJson("activewindow");
  if (!active.is_object() || !active.contains("pid")) return "";
  return std::to_string(active["pid"].get<long long>());
}

struct Client {
  std::string address, pid, title;
  int x = 0, y = 0, width = 0, height = 0;
  bool xwayland = false;
};

std::vector<Client> clients() {
  std::vector<Client> out;
  nlohmann::json list = hyprJson("clients");
  if (!list.is_array()) return out;
  for (const auto& c : list)
    out.push_back({c.value("address", ""), std::to_string(c.value("pid", 0LL)),
                   c.value("title", ""), c["at"][0].get<int>(), c["at"][1].get<int>(),
                   c["size"][0].get<int>(), c["size"][1].get<int>(), c.value("xwayland", false)});
  return out;
}

std::optional<Client> clientOf(const std::string& pid) {
  for (const Client& c : clients())
    if (c.pid == pid) return c;
  return std::nullopt;
}

bool settledOn(const std::string& pid) {
  bool settled = waitFor([&] { return activePid() == pid && clientOf(pid).has_value(); });
  std::this_thread::sleep_for(700ms);
  return settled;
}

testsupport::ChildResult probe(const std::string& env = "") {
  hyprlandtest::GuestResult r = asUser(env + (env.empty() ? "" : " ") + insideProbe, 10s);
  testsupport::ChildResult result;
  result.out = r.out;
  result.err = r.err;
  result.exitStatus = r.status;
  return result;
}

// Hyprland's three requests have 500 ms of the probe's second. Under emulation a busy Hyprland
// (llvmpipe drawing a window just opened, resized or made fullscreen) may take longer, and the
// probe then prints the default line, as it must: that run says nothing of the case, so it is
// made again, twice at most. A default line that came sooner stands.
testsupport::ChildResult probeOfTheCase() {
  const std::string timed = "s=$(date +%s%N); " + insideProbe +
                            "; rc=$?; e=$(date +%s%N); echo $(((e - s) / 1000000)) "
                            ">/tmp/dp-probe.ms; exit $rc";
  for (int run = 1;; ++run) {
    hyprlandtest::GuestResult r = asUser(timed, 10s);
    testsupport::ChildResult result;
    result.out = r.out;
    result.err = r.err;
    result.exitStatus = r.status;
    if (r.out != testsupport::reportLineFor("", false) || run == 3) return result;
    const long ms = std::atol(asUser("cat /tmp/dp-probe.ms").out.c_str());
    if (ms < 500) return result;
    std::printf("a probe run took %ld ms, past Hyprland's share: made again\n", ms);
  }
}

class ToolsUnderHyprland : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;
    const auto before = std::chrono::steady_clock::now();
    session = testsupport::startDesktopSession(HYPRLAND_VM_SCRIPT, generation(),
                                               HYPRLAND_STATE_DIR + generation());
    if (!session.started) return;
    if (!agent.connect(session.env["HYPR_AGENT"], 120s)) {
      whyNotReady = "the virtual machine's agent never answered";
      return;
    }
    const auto booted = std::chrono::steady_clock::now();
    // Hyprland's first answer comes 10 to 20 s after its start under emulation, more on a busy
    // host.
    userEnv = hyprlandtest::sessionEnvironment(agent, session.env["HYPR_UID"], 120s);
    if (userEnv.empty()) {
      whyNotReady = "Hyprland did not start: " + agent.run("tail -n 20 /run/hyprland.log").out;
      return;
    }
    const std::string guestDir = session.env["HYPR_GUEST_DIR"];
    const testsupport::ToolsInside tools = testsupport::copyToolsIntoSession(session, guestDir);
    insideProbe = tools.probe;
    insideSentry = tools.sentry;
    insideWindowClient =
        testsupport::copyIntoSession(session, WINDOW_CLIENT_PATH, guestDir + "/window_client");
    insideOwnerWatch =
        testsupport::copyIntoSession(session, OWNER_WATCH_PATH, guestDir + "/drag_owner_watch");
    ready = monitor.connect(session.env["HYPR_QMP"]) && waitFor([] { return hyprctl("version"); });
    if (!ready) whyNotReady = "no monitor, or hyprctl does not answer";
    const auto up = std::chrono::steady_clock::now();
    std::printf("hyprland %s: booted in %.1f s, Hyprland answering %.1f s later\n",
                generation().c_str(), std::chrono::duration<double>(booted - before).count(),
                std::chrono::duration<double>(up - booted).count());
  }
  static void TearDownTestSuite() {
    if (session.started) testsupport::stopDesktopSession(session);
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the virtual machine shares a chroot only root can set up";
    ASSERT_TRUE(ready) << "Hyprland " << generation() << ": " << whyNotReady;
  }
};

TEST_F(ToolsUnderHyprland, ProbeNamesWhatIsInFront) {
  std::string foot, xterm;
  const std::vector<ProbeCase> cases = {
      {"an empty workspace at the start", [] { return ""; }, false},
      {"a native app in front",
       [&] {
         foot = spawn("foot");
         EXPECT_TRUE(settledOn(foot)) << "foot not focused";
         return "/usr/bin/foot";
       },
       true},
      {"an Xwayland app in front",
       [&] {
         xterm = spawn("xterm -geometry 80x24 -e sh");
         EXPECT_TRUE(settledOn(xterm)) << "xterm not focused";
         // Hyprland's X11 window manager names it on Xwayland's root too.
         EXPECT_TRUE(waitFor([] {
           std::string out = asUser("xprop -root _NET_ACTIVE_WINDOW").out;
           return out.find("# 0x") != std::string::npos && out.find("# 0x0\n") == std::string::npos;
         })) << asUser("xprop -root _NET_ACTIVE_WINDOW").out;
         return "/usr/bin/xterm";
       },
       true},
      {"the lie: the X11 app focused, then an empty workspace",
       [&] {
         EXPECT_TRUE(toWorkspace(2));
         EXPECT_TRUE(waitFor([] { return activePid().empty(); }));
         return "";
       },
       false},
      {"then a native app there",
       [&] {
         std::string other = spawn("foot");
         EXPECT_TRUE(settledOn(other));
         return "/usr/bin/foot";
       },
       true},
      {"fullscreen",
       [&] {
         EXPECT_TRUE(dispatch("fullscreen 0", "hl.dsp.window.fullscreen()"));
         return "/usr/bin/foot";
       },
       true},
      {"floating",
       [&] {
         EXPECT_TRUE(dispatch("fullscreen 0", "hl.dsp.window.fullscreen()"));
         EXPECT_TRUE(dispatch("togglefloating", "hl.dsp.window.float({ action = \"toggle\" })"));
         return "/usr/bin/foot";
       },
       true},
      {"pinned, its only window: kept above the others",
       [&] {
         EXPECT_TRUE(dispatch("pin", "hl.dsp.window.pin()"));
         return "/usr/bin/foot";
       },
       false},
      {"on the special workspace, shown",
       [&] {
         EXPECT_TRUE(dispatch("pin", "hl.dsp.window.pin()"));
         EXPECT_TRUE(dispatch("movetoworkspace special",
                              "hl.dsp.window.move({ workspace = \"special\" })"));
         EXPECT_TRUE(waitFor([] {
           nlohmann::json m = hyprJson("monitors");
           return specialShown(m);
         })) << "the special workspace not shown";
         return "/usr/bin/foot";
       },
       true},
      {"the special workspace hidden again",
       [&] {
         EXPECT_TRUE(dispatch("togglespecialworkspace", "hl.dsp.workspace.toggle_special()"));
         EXPECT_TRUE(waitFor([] {
           nlohmann::json m = hyprJson("monitors");
           return m.is_array() && !m.empty() && !specialShown(m);
         }));
         return "";
       },
       false},
      {"the X11 app on another workspace, back to it",
       [&] {
         EXPECT_TRUE(toWorkspace(1));
         EXPECT_TRUE(focusWindow("pid:" + xterm));
         EXPECT_TRUE(waitFor([&] { return activePid() == xterm; }));
         return "/usr/bin/xterm";
       },
       true},
      {"a small focused window with a big sibling",
       [&] {
         EXPECT_TRUE(toWorkspace(3));
         std::string server = spawn("foot --server");
         EXPECT_TRUE(guestWaitsFor("[ -S \"$XDG_RUNTIME_DIR/foot-$WAYLAND_DISPLAY.sock\" ]"))
             << "no foot server";
         spawn("footclient");
         EXPECT_TRUE(waitFor([&] { return activePid() == server; })) << "footclient not focused";
         spawn("footclient");
         EXPECT_TRUE(waitFor([&] {
           int windows = 0;
           for (const Client& c : clients()) windows += c.pid == server;
           return windows == 2;
         }));
         EXPECT_TRUE(dispatch("togglefloating", "hl.dsp.window.float({ action = \"toggle\" })"));
         EXPECT_TRUE(
             dispatch("resizeactive exact 40 40", "hl.dsp.window.resize({ x = 40, y = 40 })"));
         EXPECT_TRUE(waitFor([&] {
           nlohmann::json a = hyprJson("activewindow");
           return a.is_object() && a.contains("size") && a["size"][0].get<int>() < 60;
         }));
         return "/usr/bin/foot";
       },
       true},
      {"an X11 client naming another process in _NET_WM_PID",
       [&] {
         EXPECT_TRUE(toWorkspace(4));
         std::string other = spawn("sleep 1000");
         // The client keeps its window while its input stays open.
         spawn("sh -c " + shellQuoted("sleep 100000 | " + insideWindowClient + " --wm-pid " +
                                      other + " --size 400x300"));
         EXPECT_TRUE(waitFor([&] { return !activePid().empty(); }));
         std::printf("Hyprland names %s for the forging client\n",
                     activePid() == other ? "the other process" : "the client");
         return insideWindowClient;
       },
       true},
  };
  testsupport::runProbeCases(cases, probeOfTheCase);
}

// A socket the probe must not trust, or none at all: it reads X11 through Xwayland instead, where
// the X11 app is in front.
TEST_F(ToolsUnderHyprland, ProbeTrustsOnlyTheSessionsOwnSocket) {
  ASSERT_TRUE(toWorkspace(5));
  std::string xterm = spawn("xterm -geometry 80x24 -e sh");
  ASSERT_TRUE(waitFor([&] { return activePid() == xterm; }));
  const std::string runtime = "/run/user/" + session.env["HYPR_UID"];
  const std::string real =
      runtime + "/hypr/" + trimmed(asUser("echo $HYPRLAND_INSTANCE_SIGNATURE").out);
  // Another user's directory holding Hyprland's own socket.
  ASSERT_EQ(agent
                .run("mkdir -p " + runtime + "/hypr/squat && ln -f " + real + "/.socket.sock " +
                     runtime + "/hypr/squat/.socket.sock && chown 65534 " + runtime + "/hypr/squat")
                .status,
            0);
  struct Case {
    const char* name;
    std::string env;
  };
  const Case cases[] = {
      {"a stale signature", "HYPRLAND_INSTANCE_SIGNATURE=gone"},
      {"a directory of another user", "HYPRLAND_INSTANCE_SIGNATURE=squat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ReportLine> line = checkedProbeLine(probe(c.env));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->path, "/usr/bin/xterm") << "X11 answers";
  }
}

// A stopped Hyprland costs the probe its deadline, not its answer.
TEST_F(ToolsUnderHyprland, ProbeOutlastsAStoppedCompositor) {
  ASSERT_EQ(agent.run("kill -STOP $(cat /run/hyprland.pid)").status, 0);
  auto before = std::chrono::steady_clock::now();
  std::optional<ReportLine> line = checkedProbeLine(probe());
  auto took = std::chrono::steady_clock::now() - before;
  agent.run("kill -CONT $(cat /run/hyprland.pid)");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->path, "");
  EXPECT_LT(took, 4s) << "the requests' deadline did not hold (the agent's round trip included)";
}

// The pointer moved to (x, y) and seen there by Hyprland, and with x11 by Xwayland too (its
// clients read it there). Each input event comes after the ones before it, so a move seen is a
// press or release before it seen too: on two emulated cores Hyprland's input runs seconds
// behind, and a drag sent faster than that reaches the application as press, moves and release
// at once, which no toolkit takes for a drag.
bool pointerTo(int x, int y, bool x11) {
  monitor.moveTo(x, y, kWidth, kHeight);
  // The tablet's scale may land a pixel short.
  auto near = [](int v) {
    return "(" + std::to_string(v - 1) + "|" + std::to_string(v) + "|" + std::to_string(v + 1) +
           ")";
  };
  std::string seen = "hyprctl cursorpos | grep -qxE '" + near(x) + ", " + near(y) + "'";
  if (x11)
    seen += " && xdotool getmouselocation | grep -qE '^x:" + near(x) + " y:" + near(y) + " '";
  return guestWaitsFor(seen);
}

constexpr char kSentryOut[] = "/tmp/dp-sentry.out";
constexpr char kOwnersOut[] = "/tmp/dp-owners.out";

// How a drag is held: until the X11 source has taken it (XdndSelection given an owner) and the
// sentry has said so, as a user holds the button while a drag lasts, or for a second, ample for
// the sentry to say what it would.
enum class Hold { UntilTheSentrySeesTheDrag, ForASecond };

// Presses at (x, y), moves by (dx, dy) in four steps the guest follows and releases, through the
// tablet.
void drag(int x, int y, int dx, int dy, bool x11, Hold hold) {
  EXPECT_TRUE(pointerTo(x, y, x11)) << "the pointer never reached the source";
  monitor.button(true);
  for (int i = 1; i <= 4; ++i)
    EXPECT_TRUE(pointerTo(x + dx * i / 4, y + dy * i / 4, x11)) << "step " << i << " not seen";
  if (hold == Hold::UntilTheSentrySeesTheDrag) {
    EXPECT_TRUE(guestWaitsFor(std::string("grep -q owner ") + kOwnersOut))
        << "the X11 source never took the drag";
    EXPECT_TRUE(guestWaitsFor(std::string("grep -q true ") + kSentryOut)) << "no start line";
  } else {
    std::this_thread::sleep_for(1s);
  }
  monitor.button(false);
  EXPECT_TRUE(pointerTo(x + dx + 1, y + dy, x11)) << "the release not seen";
}

void click(int x, int y) {
  EXPECT_TRUE(pointerTo(x, y, false));
  monitor.button(true);
  std::this_thread::sleep_for(300ms);
  monitor.button(false);
  EXPECT_TRUE(pointerTo(x + 1, y, false)) << "the click not seen";
}

TEST_F(ToolsUnderHyprland, SentryReportsX11DragsOnly) {
  ASSERT_TRUE(toWorkspace(6));
  // gtk3-demo's clipboard dialog: its first image icon, a drag source, near the bottom left.
  // Both started at once: each takes many seconds under emulation.
  const std::string x11Pid = spawn("env GDK_BACKEND=x11 gtk3-demo --run clipboard");
  const std::string nativePid = spawn("env GDK_BACKEND=wayland gtk3-demo --run clipboard");
  auto dialogOf = [](const std::string& pid, int x) {
    // The demo's own window comes too: the dialog is the one titled Clipboard.
    std::optional<Client> dialog;
    EXPECT_TRUE(waitFor([&] {
      dialog.reset();
      for (const Client& c : clients())
        if (c.pid == pid && c.title == "Clipboard") dialog = c;
      if (!dialog) return false;
      dispatch("setfloating address:" + dialog->address,
               "hl.dsp.window.float({ action = \"enable\", window = \"address:" + dialog->address +
                   "\" })");
      dispatch("movewindowpixel exact " + std::to_string(x) + " 20,address:" + dialog->address,
               "hl.dsp.window.move({ x = " + std::to_string(x) +
                   ", y = 20, window = \"address:" + dialog->address + "\" })");
      for (const Client& c : clients())
        if (c.address == dialog->address) dialog = c;
      return dialog->x == x;
    })) << "the dialog of "
        << pid << " not placed";
    return dialog.value_or(Client{});
  };
  const Client x11 = dialogOf(x11Pid, 0);
  const Client native = dialogOf(nativePid, 460);
  // The dialog raised and focused first: the two dialogs and the demos' windows overlap.
  auto sourceOf = [](const Client& c) {
    focusWindow("address:" + c.address);
    EXPECT_TRUE(waitFor([&] {
      nlohmann::json a = hyprJson("activewindow");
      return a.is_object() && a.value("address", "") == c.address;
    })) << c.title
        << " not focused";
    return std::pair{c.x + 22, c.y + c.height - 28};
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string output;
    // XdndSelection's owner changes the case must show: a drag began on Xwayland, or (0) none
    // did; nothing when Xwayland need not hear of it (a native drag over native windows).
    std::optional<int> owners;
  };
  const Case cases[] = {
      {"an X11 drag",
       [&] {
         auto [x, y] = sourceOf(x11);
         drag(x, y, 60, -40, true, Hold::UntilTheSentrySeesTheDrag);
       },
       std::string(kStart) + kEnd, 1},
      {"a native drag",
       [&] {
         auto [x, y] = sourceOf(native);
         drag(x, y, 60, -40, false, Hold::ForASecond);
       },
       "", std::nullopt},
      {"a native click",
       [&] {
         auto [x, y] = sourceOf(native);
         click(x, y);
       },
       "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sentry's and the watch's input stay open while a sleep holds the pipe; its end ends
    // them. The watch says "ready" once it watches.
    ASSERT_EQ(
        asUser(std::string("rm -f /tmp/dp-sentry.in ") + kSentryOut + " " + kOwnersOut +
               "; mkfifo /tmp/dp-sentry.in; "
               "setsid sh -c 'exec " +
               insideSentry + " </tmp/dp-sentry.in >" + kSentryOut +
               " 2>/tmp/dp-sentry.err' & echo $! >/tmp/dp-sentry.pid; "
               "setsid sh -c 'exec " +
               insideOwnerWatch + " </tmp/dp-sentry.in >" + kOwnersOut +
               " 2>&1' & "
               "setsid sh -c 'exec sleep 1000 >/tmp/dp-sentry.in' & echo $! >/tmp/dp-sentry.holder")
            .status,
        0);
    ASSERT_TRUE(guestWaitsFor(std::string("grep -q ready ") + kOwnersOut)) << "no watch";
    std::this_thread::sleep_for(1s);  // the sentry connected and watching
    c.act();
    if (!c.output.empty()) {
      EXPECT_TRUE(guestWaitsFor(std::string("grep -q false ") + kSentryOut)) << "no end line";
    }
    asUser("kill $(cat /tmp/dp-sentry.holder)");
    // Ended: gone, or a zombie the guest's first process has not reaped.
    EXPECT_TRUE(
        guestWaitsFor("p=$(cat /tmp/dp-sentry.pid); [ ! -e /proc/$p ] || "
                      "grep -q '^State:.*Z' /proc/$p/status"))
        << "the sentry outlived its input";
    EXPECT_EQ(asUser(std::string("cat ") + kSentryOut).out, c.output);
    EXPECT_EQ(asUser("cat /tmp/dp-sentry.err").out, "");
    const std::string owners = asUser(std::string("grep -c owner ") + kOwnersOut).out;
    if (c.owners == 0) {
      EXPECT_EQ(trimmed(owners), "0") << "a click began a drag";
    } else if (c.owners) {
      EXPECT_GE(std::atoi(owners.c_str()), *c.owners) << "the drag did not happen as meant";
    }
  }
}

}  // namespace
