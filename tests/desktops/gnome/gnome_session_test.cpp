// The C++ side of the GNOME harness on both generations: a session started, commands run inside
// it, the shell stopped alone, then everything ended.
#include "tests/desktops/gnome/gnome_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

namespace {

using testsupport::ChildResult;
using testsupport::DesktopSession;
using testsupport::runInSession;

std::string nameHasOwner(const DesktopSession& session, const std::string& name) {
  return runInSession(session, {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                "--object-path", "/org/freedesktop/DBus", "--method",
                                "org.freedesktop.DBus.NameHasOwner", name})
      .out;
}

class GnomeSessionTest : public testing::TestWithParam<const char*> {};

TEST_P(GnomeSessionTest, StartsRunsInsideAndStops) {
  if (geteuid() != 0) GTEST_SKIP() << "the shell runs as a test user that only root can set up";
  const std::string generation = GetParam();
  DesktopSession session =
      testsupport::startGnomeSession(generation, std::string(GNOME_SESSION_STATE_DIR) + generation,
                                     {testsupport::kProbesExtensionUuid});
  ASSERT_TRUE(session.started);
  EXPECT_EQ(session.env["GNOME_ROOT"] == "/", generation == "43") << session.env["GNOME_ROOT"];
  EXPECT_EQ(session.env["WAYLAND_DISPLAY"], "wayland-0");
  EXPECT_EQ(session.env["DISPLAY"].rfind(':', 0), 0u) << session.env["DISPLAY"];
  EXPECT_NE(session.env["XAUTHORITY"].find(".mutter-Xwaylandauth."), std::string::npos);
  const pid_t shellPid = std::stoi(session.env["SHELL_PID"]);

  EXPECT_EQ(nameHasOwner(session, "org.desktopprobes.Shell"), "(true,)\n");

  // A file put at hostPath is where the session's user finds it.
  const std::string runtime = session.env["XDG_RUNTIME_DIR"];
  std::ofstream(testsupport::hostPath(session, runtime + "/from-host")) << "hello\n";
  ChildResult inside =
      runInSession(session, {"sh", "-c", "id -un; cat \"$XDG_RUNTIME_DIR/from-host\""});
  EXPECT_EQ(inside.out, "dpgnome\nhello\n");
  EXPECT_EQ(inside.exitStatus, 0);

  testsupport::stopGnomeShellOnly(session);
  EXPECT_NE(kill(shellPid, 0), 0) << "the shell outlived stop-shell";
  EXPECT_EQ(nameHasOwner(session, "org.desktopprobes.Shell"), "(false,)\n")
      << "the session bus should outlive the shell";

  testsupport::stopDesktopSession(session);
  EXPECT_NE(access(testsupport::hostPath(session, runtime).c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, GnomeSessionTest, testing::Values("43", "48"),
                         [](const testing::TestParamInfo<const char*>& paramInfo) {
                           return std::string("Shell") + paramInfo.param;
                         });

}  // namespace
