// The C++ side of the GNOME harness: a session started, a command run inside it, all ended.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/gnome_session.h"

namespace {

using testsupport::ChildResult;
using testsupport::GnomeSession;

TEST(GnomeSession, StartsRunsInsideAndStopsOnTheHost) {
  if (geteuid() != 0) GTEST_SKIP() << "the shell runs as a test user that only root can set up";
  GnomeSession session = testsupport::startGnomeSession(
      "43", GNOME_SESSION_STATE_DIR, {testsupport::kProbesExtensionUuid});
  ASSERT_TRUE(session.started);
  EXPECT_EQ(session.env["GNOME_ROOT"], "/");
  EXPECT_EQ(session.env["WAYLAND_DISPLAY"], "wayland-0");
  EXPECT_EQ(session.env["DISPLAY"].rfind(':', 0), 0u) << session.env["DISPLAY"];
  EXPECT_NE(session.env["XAUTHORITY"].find(".mutter-Xwaylandauth."), std::string::npos);
  pid_t shellPid = std::stoi(session.env["SHELL_PID"]);

  ChildResult version = testsupport::runChild(
      testsupport::gnomeSessionScript(),
      testsupport::inGnomeSession(session, {"gdbus", "call", "--session", "--dest",
                                            "org.desktopprobes.Shell", "--object-path",
                                            "/org/desktopprobes/Shell", "--method",
                                            "org.desktopprobes.Shell1.Version"}));
  EXPECT_EQ(version.out, "(uint32 1,)\n");
  EXPECT_EQ(version.exitStatus, 0);

  // The command is the child itself: its pid is the one the harness started.
  ChildResult self = testsupport::runChild(
      testsupport::gnomeSessionScript(),
      testsupport::inGnomeSession(session, {"sh", "-c", "id -un; echo $XDG_RUNTIME_DIR"}));
  EXPECT_EQ(self.out, "dpgnome\n" + session.env["XDG_RUNTIME_DIR"] + "\n");

  testsupport::stopGnomeSession(session);
  EXPECT_NE(kill(shellPid, 0), 0) << "the shell outlived the stop";
  EXPECT_NE(access(session.env["XDG_RUNTIME_DIR"].c_str(), F_OK), 0);
}

}  // namespace
