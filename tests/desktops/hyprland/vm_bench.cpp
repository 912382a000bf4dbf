// bench/hyprland's driver: boots Hyprland's virtual machine once (hyprland_vm) and runs hyperfine
// inside it as the session's user, in one run: first with a native window in front (foot), then
// with an Xwayland one (xterm), each only once the probe's own answer names it. Each time the
// probe, its IPC floor (bench/floor/hyprland_floor) and hyprctl's query of the client list, then
// the probe and the floor again copied to the guest's tmpfs (the root is 9p, read again at every
// start); with foot in front also the probe's three requests asked the plainest way
// (hyprland_same_questions, from the tmpfs) and /bin/true.
// Usage: hyprland_vm_bench GENERATION STATE_DIR PROBE FLOOR SAME_QUESTIONS HYPERFINE RUNS
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "guest.h"
#include "tests/support/desktop_cases.h"
#include "tests/support/desktop_session.h"
#include "tests/support/report_json.h"

using namespace std::chrono_literals;
using hyprlandtest::shellQuoted;

int main(int argc, char** argv) {
  if (argc != 8 || geteuid() != 0) {
    std::fprintf(stderr,
                 "usage (as root): %s GENERATION STATE_DIR PROBE FLOOR SAME_QUESTIONS HYPERFINE "
                 "RUNS\n",
                 argv[0]);
    return 2;
  }
  testsupport::DesktopSession session =
      testsupport::startDesktopSession(HYPRLAND_VM_SCRIPT, argv[1], argv[2]);
  hyprlandtest::GuestAgent agent;
  if (!session.started || !agent.connect(session.env["HYPR_AGENT"], 120s)) {
    std::fprintf(stderr, "bench: the virtual machine did not come up\n");
    if (session.started) testsupport::stopDesktopSession(session);
    return 1;
  }
  const std::string uid = session.env["HYPR_UID"];
  const std::string userEnv = hyprlandtest::sessionEnvironment(agent, uid, 120s);
  if (userEnv.empty()) {
    std::fprintf(stderr, "bench: Hyprland did not come up\n");
    testsupport::stopDesktopSession(session);
    return 1;
  }
  auto asUser = [&](const std::string& command, std::chrono::seconds timeout) {
    return agent.run("exec setpriv --reuid=" + uid + " --regid=" + uid + " --init-groups env -i " +
                         userEnv + " sh -c " + shellQuoted(command),
                     timeout);
  };
  const std::string dir = session.env["HYPR_GUEST_DIR"];
  const std::string probe = testsupport::copyIntoSession(session, argv[3], dir + "/activeprobe");
  const std::string floor = testsupport::copyIntoSession(session, argv[4], dir + "/hyprland_floor");
  const std::string same =
      testsupport::copyIntoSession(session, argv[5], dir + "/hyprland_same_questions");
  const std::string hyperfine = testsupport::copyIntoSession(session, argv[6], dir + "/hyperfine");
  const std::string runs = argv[7];
  // The guest's /tmp is a tmpfs: the same programs there cost no 9p reads to start.
  asUser("cp " + probe + " " + floor + " " + same + " /tmp/", 30s);
  const std::string tmpfs =
      " -n 'activeprobe (tmpfs)' /tmp/activeprobe"
      " -n 'hyprland_floor (tmpfs)' /tmp/hyprland_floor";
  const std::string peers = " -n activeprobe " + probe + " -n hyprland_floor " + floor +
                            " -n 'hyprctl -j clients' 'hyprctl -j clients'";

  // Opens the program and waits (a new window takes seconds under emulation) until the probe
  // names it in front and shown.
  auto inFront = [&](const std::string& program, const std::string& path) {
    asUser("setsid " + program + " >/dev/null 2>&1 </dev/null &", 30s);
    const std::string expected = testsupport::reportLineFor(path, true);
    std::string line;
    for (int i = 0; i < 60 && line != expected; ++i) {
      line = asUser(probe, 10s).out;
      if (line != expected) std::this_thread::sleep_for(1s);
    }
    std::printf("probe line with %s in front: %s", program.c_str(), line.c_str());
    // Its first frames drawn before the timing starts: a busy Hyprland answers late.
    std::this_thread::sleep_for(5s);
    return line == expected;
  };
  auto timed = [&](const std::string& commands) {
    hyprlandtest::GuestResult r =
        asUser(hyperfine + " -N --warmup 10 --runs " + runs + " --export-markdown /tmp/bench.md " +
                   commands + " >/dev/null 2>&1; cat /tmp/bench.md",
               3600s);
    std::printf("%s", r.out.c_str());
    return r.status == 0;
  };
  bool ok = inFront("foot", "/usr/bin/foot") &&
            timed(peers + tmpfs +
                  " -n 'hyprland_same_questions (tmpfs)' /tmp/hyprland_same_questions"
                  " -n /bin/true /bin/true") &&
            inFront("xterm -e sh", "/usr/bin/xterm") && timed(peers + tmpfs);
  if (!ok) std::fprintf(stderr, "bench: the window never came in front, or hyperfine failed\n");
  testsupport::stopDesktopSession(session);
  return ok ? 0 : 1;
}
