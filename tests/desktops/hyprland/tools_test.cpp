// The built activeprobe and grabsentry under a real Hyprland (0.56 in the Debian 14 chroot, 0.57
// in the unstable one; the generation comes from DESKTOP_GENERATION) in a virtual machine booted
// once for the suite (hyprland_vm), run as the test user inside it against real native and
// Xwayland windows, the pointer driven through the virtual machine's tablet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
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
std::string insideProbe, insideSentry, insideWindowClient;
bool ready = false;
std::string whyNotReady = "the virtual machine did not start";

// A script as the test user in the session.
hyprlandtest::GuestResult asUser(const std::string& command,
                                 std::chrono::seconds timeout = std::chrono::seconds(30)) {
  return agent.run("exec setpriv --reuid=" + session.env["HYPR_UID"] + " --regid=" +
                       session.env["HYPR_UID"] + " --init-groups env -i " + userEnv + " sh -c " +
                       shellQuoted(command),
                   timeout);
}

// Starts a program as the user, detached; its pid.
std::string spawn(const std::string& command) {
  return trimmed(asUser("setsid sh -c " + shellQuoted("exec " + command) +
                        " >/dev/null 2>&1 </dev/null & echo $!")
                     .out);
}

bool hyprctl(const std::string& args) { return asUser("hyprctl " + args).status == 0; }

// Until the pid's window is the active one and Hyprland's client list has it mapped, then a
// moment for it to be drawn: the probe asks a desktop at rest.
std::string activePid();
bool settledOn(const std::string& pid);

nlohmann::json hyprJson(const std::string& what) {
  return nlohmann::json::parse(asUser("hyprctl -j " + what).out, nullptr, false);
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
    out.push_back({c.value("address", ""), std::to_string(c.value("pid", 0LL)), c.value("title", ""),
                   c["at"][0].get<int>(),
                   c["at"][1].get<int>(), c["size"][0].get<int>(), c["size"][1].get<int>(),
                   c.value("xwayland", false)});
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
    const std::string runtime = "/run/user/" + session.env["HYPR_UID"];
    // Hyprland's first answer comes 10 to 20 s after its start under emulation, more on a busy host.
    std::string env;
    for (int i = 0; i < 60 && env.empty(); ++i) {
      env = agent.run("cat " + runtime + "/clients.env 2>/dev/null").out;
      if (env.empty()) std::this_thread::sleep_for(2s);
    }
    if (env.empty()) {
      whyNotReady = "Hyprland did not start: " + agent.run("tail -n 20 /run/hyprland.log").out;
      return;
    }
    std::istringstream lines(env);
    for (std::string line; std::getline(lines, line);) {
      auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      if (key == "WAYLAND_DISPLAY" || key == "DISPLAY" || key == "HYPRLAND_INSTANCE_SIGNATURE" ||
          key == "XDG_RUNTIME_DIR" || key == "HOME" || key == "PATH" || key == "USER" ||
          key == "LANG")
        userEnv += shellQuoted(line) + " ";
    }
    const std::string guestDir = session.env["HYPR_GUEST_DIR"];
    const testsupport::ToolsInside tools = testsupport::copyToolsIntoSession(session, guestDir);
    insideProbe = tools.probe;
    insideSentry = tools.sentry;
    insideWindowClient =
        testsupport::copyIntoSession(session, WINDOW_CLIENT_PATH, guestDir + "/window_client");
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
         EXPECT_TRUE(hyprctl("dispatch workspace 2"));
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
         EXPECT_TRUE(hyprctl("dispatch fullscreen 0"));
         return "/usr/bin/foot";
       },
       true},
      {"floating",
       [&] {
         EXPECT_TRUE(hyprctl("dispatch fullscreen 0"));
         EXPECT_TRUE(hyprctl("dispatch togglefloating"));
         return "/usr/bin/foot";
       },
       true},
      {"pinned, its only window: kept above the others",
       [&] {
         EXPECT_TRUE(hyprctl("dispatch pin"));
         return "/usr/bin/foot";
       },
       false},
      {"on the special workspace, shown",
       [&] {
         EXPECT_TRUE(hyprctl("dispatch pin"));
         EXPECT_TRUE(hyprctl("dispatch movetoworkspace special"));
         EXPECT_TRUE(waitFor([] {
           nlohmann::json m = hyprJson("monitors");
           return m.is_array() && !m.empty() && m[0]["specialWorkspace"]["id"].get<long long>() != 0;
         })) << "the special workspace not shown";
         return "/usr/bin/foot";
       },
       true},
      {"the special workspace hidden again",
       [&] {
         EXPECT_TRUE(hyprctl("dispatch togglespecialworkspace"));
         EXPECT_TRUE(waitFor([] {
           nlohmann::json m = hyprJson("monitors");
           return m.is_array() && !m.empty() && m[0]["specialWorkspace"]["id"].get<long long>() == 0;
         }));
         return "";
       },
       false},
      {"the X11 app on another workspace, back to it",
       [&] {
         EXPECT_TRUE(hyprctl("dispatch workspace 1"));
         EXPECT_TRUE(hyprctl("dispatch focuswindow pid:" + xterm));
         EXPECT_TRUE(waitFor([&] { return activePid() == xterm; }));
         return "/usr/bin/xterm";
       },
       true},
      {"a small focused window with a big sibling",
       [&] {
         EXPECT_TRUE(hyprctl("dispatch workspace 3"));
         std::string server = spawn("foot --server");
         std::this_thread::sleep_for(1s);
         spawn("footclient");
         EXPECT_TRUE(waitFor([&] { return activePid() == server; })) << "footclient not focused";
         spawn("footclient");
         EXPECT_TRUE(waitFor([&] {
           int windows = 0;
           for (const Client& c : clients()) windows += c.pid == server;
           return windows == 2;
         }));
         EXPECT_TRUE(hyprctl("dispatch togglefloating"));
         EXPECT_TRUE(hyprctl("dispatch resizeactive exact 40 40"));
         EXPECT_TRUE(waitFor([&] {
           nlohmann::json a = hyprJson("activewindow");
           return a.is_object() && a.contains("size") && a["size"][0].get<int>() < 60;
         }));
         return "/usr/bin/foot";
       },
       true},
      {"an X11 client naming another process in _NET_WM_PID",
       [&] {
         EXPECT_TRUE(hyprctl("dispatch workspace 4"));
         std::string other = spawn("sleep 1000");
         // The client keeps its window while its input stays open.
         spawn("sh -c " + shellQuoted("sleep 100000 | " + insideWindowClient + " --wm-pid " + other +
                                      " --size 400x300"));
         EXPECT_TRUE(waitFor([&] { return !activePid().empty(); }));
         std::printf("Hyprland names %s for the forging client\n",
                     activePid() == other ? "the other process" : "the client");
         return insideWindowClient;
       },
       true},
  };
  testsupport::runProbeCases(cases, [] { return probe(); });
}

// A socket the probe must not trust, or none at all: it reads X11 through Xwayland instead, where
// the X11 app is in front.
TEST_F(ToolsUnderHyprland, ProbeTrustsOnlyTheSessionsOwnSocket) {
  ASSERT_TRUE(hyprctl("dispatch workspace 5"));
  std::string xterm = spawn("xterm -geometry 80x24 -e sh");
  ASSERT_TRUE(waitFor([&] { return activePid() == xterm; }));
  const std::string runtime = "/run/user/" + session.env["HYPR_UID"];
  const std::string real = runtime + "/hypr/" + trimmed(asUser("echo $HYPRLAND_INSTANCE_SIGNATURE").out);
  // Another user's directory holding Hyprland's own socket.
  ASSERT_EQ(agent.run("mkdir -p " + runtime + "/hypr/squat && ln -f " + real + "/.socket.sock " +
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

// Presses at (x, y), moves by (dx, dy) in ten steps and releases, through the tablet.
void drag(int x, int y, int dx, int dy) {
  monitor.moveTo(x, y, kWidth, kHeight);
  std::this_thread::sleep_for(300ms);
  monitor.button(true);
  std::this_thread::sleep_for(300ms);
  for (int i = 1; i <= 10; ++i) {
    monitor.moveTo(x + dx * i / 10, y + dy * i / 10, kWidth, kHeight);
    std::this_thread::sleep_for(60ms);
  }
  std::this_thread::sleep_for(400ms);
  monitor.button(false);
  std::this_thread::sleep_for(800ms);
}

void click(int x, int y) {
  monitor.moveTo(x, y, kWidth, kHeight);
  std::this_thread::sleep_for(300ms);
  monitor.button(true);
  std::this_thread::sleep_for(300ms);
  monitor.button(false);
  std::this_thread::sleep_for(800ms);
}

TEST_F(ToolsUnderHyprland, SentryReportsX11DragsOnly) {
  ASSERT_TRUE(hyprctl("dispatch workspace 6"));
  // gtk3-demo's clipboard dialog: its first image icon, a drag source, near the bottom left.
  auto dialogOf = [](const std::string& backend, int x) {
    std::string pid = spawn("env GDK_BACKEND=" + backend + " gtk3-demo --run clipboard");
    // The demo's own window comes too: the dialog is the one titled Clipboard.
    std::optional<Client> dialog;
    EXPECT_TRUE(waitFor([&] {
      dialog.reset();
      for (const Client& c : clients())
        if (c.pid == pid && c.title == "Clipboard") dialog = c;
      if (!dialog) return false;
      hyprctl("dispatch setfloating address:" + dialog->address);
      hyprctl("dispatch movewindowpixel exact " + std::to_string(x) + " 20,address:" + dialog->address);
      for (const Client& c : clients())
        if (c.address == dialog->address) dialog = c;
      return dialog->x == x;
    })) << backend << " dialog not placed";
    std::this_thread::sleep_for(1s);
    return dialog.value_or(Client{});
  };
  const Client x11 = dialogOf("x11", 0);
  const Client native = dialogOf("wayland", 460);
  // The dialog raised and focused first: the two overlap.
  auto sourceOf = [](const Client& c) {
    hyprctl("dispatch focuswindow address:" + c.address);
    std::this_thread::sleep_for(500ms);
    return std::pair{c.x + 22, c.y + c.height - 28};
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string output;
  };
  const Case cases[] = {
      {"an X11 drag",
       [&] {
         auto [x, y] = sourceOf(x11);
         monitor.moveTo(x, y, kWidth, kHeight);
         std::this_thread::sleep_for(500ms);
         std::printf("X11 dialog at %d,%d %dx%d; pointer sent to %d,%d; Hyprland's cursor at %s; "
                     "Xwayland reads %s",
                     x11.x, x11.y, x11.width, x11.height, x, y,
                     trimmed(asUser("hyprctl cursorpos").out).c_str(),
                     asUser("xdotool getmouselocation").out.c_str());
         drag(x, y, 60, -40);
       },
       std::string(kStart) + kEnd},
      {"a native drag",
       [&] {
         auto [x, y] = sourceOf(native);
         drag(x, y, 60, -40);
       },
       ""},
      {"a native click",
       [&] {
         auto [x, y] = sourceOf(native);
         click(x, y);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sentry's input stays open while a sleep holds the pipe; its end ends the sentry.
    ASSERT_EQ(asUser("rm -f /tmp/dp-sentry.in /tmp/dp-sentry.out; mkfifo /tmp/dp-sentry.in; "
                     "setsid sh -c 'exec " + insideSentry +
                     " </tmp/dp-sentry.in >/tmp/dp-sentry.out 2>/tmp/dp-sentry.err' & "
                     "setsid sh -c 'exec sleep 1000 >/tmp/dp-sentry.in' & echo $! >/tmp/dp-sentry.holder")
                  .status,
              0);
    std::this_thread::sleep_for(2s);  // connected and watching
    c.act();
    asUser("kill $(cat /tmp/dp-sentry.holder)");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(asUser("cat /tmp/dp-sentry.out").out, c.output);
    EXPECT_EQ(asUser("cat /tmp/dp-sentry.err").out, "");
  }
}

}  // namespace
