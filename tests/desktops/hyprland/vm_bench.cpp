// bench/hyprland's driver: boots Hyprland's virtual machine once (hyprland_vm), opens a native
// and an Xwayland window, and runs hyperfine inside it as the session's user, in one run: the
// probe, its IPC floor (bench/floor/hyprland_floor) and hyprctl's query of the client list.
// Usage: hyprland_vm_bench GENERATION STATE_DIR PROBE FLOOR HYPERFINE RUNS
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "guest.h"
#include "tests/support/desktop_cases.h"
#include "tests/support/desktop_session.h"

using namespace std::chrono_literals;
using hyprlandtest::shellQuoted;

int main(int argc, char** argv) {
  if (argc != 7 || geteuid() != 0) {
    std::fprintf(stderr, "usage (as root): %s GENERATION STATE_DIR PROBE FLOOR HYPERFINE RUNS\n", argv[0]);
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
  const std::string hyperfine = testsupport::copyIntoSession(session, argv[5], dir + "/hyperfine");
  asUser("setsid xterm -e sh >/dev/null 2>&1 </dev/null & sleep 3; "
         "setsid foot >/dev/null 2>&1 </dev/null & sleep 3",
         30s);
  // Timed once foot is in front as the probe sees it (a new window takes seconds under emulation).
  std::string line;
  for (int i = 0; i < 30 && line.find("foot") == std::string::npos; ++i) {
    line = asUser(probe, 10s).out;
    if (line.find("foot") == std::string::npos) std::this_thread::sleep_for(1s);
  }
  std::printf("probe line: %s", line.c_str());
  const std::string runs = argv[6];
  hyprlandtest::GuestResult r = asUser(
      hyperfine + " -N --warmup 10 --runs " + runs + " --export-markdown /tmp/bench.md -n activeprobe " +
          probe + " -n hyprland_floor " + floor + " -n 'hyprctl -j clients' 'hyprctl -j clients'" +
          " >/dev/null 2>&1; cat /tmp/bench.md",
      1800s);
  std::printf("%s", r.out.c_str());
  testsupport::stopDesktopSession(session);
  return r.status == 0 ? 0 : 1;
}
