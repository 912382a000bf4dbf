// The built sightcheck as a host runs it, as the session's user, under real headless GNOME Shells
// (43 here, 48 and 50 in the Debian 13 and 14 chroots; DESKTOP_GENERATION): without our
// extension, its one-step install and the next login in which the probe names a native
// application, the extension disabled, and a metadata that does not declare the running Shell.
// Where the session's root has Node (this host), desktopStatus() gives the line's very object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/desktops/gnome/gnome_session.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_cases.h"
#include "tests/support/report_json.h"

namespace {

using namespace testsupport;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kUser = "dpgnome";

std::string generation() { return testsupport::desktopGeneration("43"); }
std::string stateDir() { return std::string(GNOME_SIGHTCHECK_STATE_DIR) + generation(); }

DesktopSession session;
std::string insideSightcheck, insideProbe;

ChildResult inside(const std::vector<std::string>& argv) { return runInSession(session, argv); }

std::string gdbusCall(const std::string& method, const std::string& arg) {
  return trimmed(inside({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                         "/org/gnome/Shell", "--method", "org.gnome.Shell.Extensions." + method,
                         "--", arg})
                     .out);
}

std::string testInput(const std::string& method, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {"gdbus", "call", "--session", "--dest",
                                   "org.desktopprobes.TestInput", "--object-path",
                                   "/org/desktopprobes/TestInput", "--method",
                                   "org.desktopprobes.TestInput." + method, "--"};
  argv.insert(argv.end(), args.begin(), args.end());
  return trimmed(inside(argv).out);
}

// Starts the session (a first one, or the user's next login) and puts sightcheck in it as
// shipped: bin/ with share/desktop-probes/gnome-shell/ beside it, as in the .tar.gz.
bool startSession(bool nextLogin) {
  const std::vector<std::string> uuids = {kTestInputExtensionUuid};
  session = nextLogin ? startNextGnomeLogin(generation(), stateDir(), uuids)
                      : startGnomeSession(generation(), stateDir(), uuids);
  if (!session.started) return false;
  const std::string shipped = session.env["XDG_RUNTIME_DIR"] + "/shipped";
  fs::create_directories(hostPath(session, shipped + "/bin"));
  for (const char* entry : {"legacy", "module"}) {
    const fs::path to = hostPath(session, shipped + "/share/desktop-probes/gnome-shell/" + entry);
    fs::create_directories(to);
    fs::copy(fs::path(GNOME_EXTENSIONS_DIR) / entry / kProbesExtensionUuid,
             to / kProbesExtensionUuid, fs::copy_options::recursive);
  }
  insideSightcheck =
      copyIntoSession(session, sessionToolPath("sightcheck"), shipped + "/bin/sightcheck");
  insideProbe = copyIntoSession(session, sessionToolPath("activeprobe"), shipped + "/bin/activeprobe");
  return true;
}

// One run, which must end quietly with one JSON line.
json run(const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {insideSightcheck};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildResult r = inside(argv);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  json line = json::parse(r.out, nullptr, false);
  EXPECT_TRUE(line.is_object()) << r.out;
  return line;
}

fs::path userExtension() {
  return hostPath(session, std::string("/home/") + kUser + "/.local/share/gnome-shell/extensions/" +
                               kProbesExtensionUuid);
}

void expectBlind(const json& status, const std::string& reason) {
  EXPECT_EQ(status.value("desktop", ""), "gnome") << status;
  EXPECT_EQ(status.value("session", ""), "wayland") << status;
  EXPECT_EQ(status.value("probe", ""), "x11") << status;
  EXPECT_EQ(status.value("sentry", ""), "none") << status;
  EXPECT_EQ(status["reasons"], json::array({reason})) << status;
  EXPECT_EQ(status.value("gnomeShell", "").rfind(generation() + ".", 0), 0u) << status;
}

class SightcheckUnderGnomeShell : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the shell runs as a test user that only root can set up";
  }
  void TearDown() override {
    if (session.started) stopDesktopSession(session);
  }
};

// One test: each step is the next login of the same user.
TEST_F(SightcheckUnderGnomeShell, FromNothingToEverythingInOneStepAndALogin) {
  // A user without the extension.
  ASSERT_TRUE(startSession(false)) << "GNOME Shell " << generation() << " did not start";
  expectBlind(run(), "gnome-extension-not-installed");

  // The one step: copied, enabled in the settings, a login needed.
  json installed = run({"install-companion"});
  EXPECT_EQ(installed.value("installed", false), true) << installed;
  EXPECT_EQ(installed.value("entry", ""), generation() == "43" ? "legacy" : "module") << installed;
  EXPECT_EQ(installed.value("enabled", false), true) << installed;
  EXPECT_EQ(installed.value("loginNeeded", false), true) << installed;
  EXPECT_TRUE(fs::exists(userExtension() / "extension.js"));
  expectBlind(run(), "gnome-extension-needs-login");
  stopDesktopSession(session);

  // The next login: both tools see everything, and the probe names a native application.
  ASSERT_TRUE(startSession(true)) << "GNOME Shell " << generation() << " did not start again";
  ASSERT_TRUE(waitFor([] {
    return gdbusCall("GetExtensionInfo", kProbesExtensionUuid).find("'state': <1.0>") !=
           std::string::npos;
  })) << gdbusCall("GetExtensionInfo", kProbesExtensionUuid);
  json status = run();
  EXPECT_EQ(status.value("probe", ""), "all") << status;
  EXPECT_EQ(status.value("sentry", ""), "all") << status;
  EXPECT_EQ(status["reasons"], json::array()) << status;
  if (fs::exists(hostPath(session, "/usr/bin/node"))) {
    const std::string package = session.env["XDG_RUNTIME_DIR"] + "/desktop-probes";
    fs::create_directories(hostPath(session, package));
    for (const char* item : {"package.json", "index.js", "lib"})
      fs::copy(fs::path(NODE_PACKAGE_DIR) / item, hostPath(session, package) + "/" + item,
               fs::copy_options::recursive);
    const std::string bin = fs::path(insideSightcheck).parent_path().string();
    ChildResult node = inside({"node", "-e",
                               "require('" + package + "').desktopStatus({ toolsDir: '" + bin +
                                   "' }).then((s) => console.log(JSON.stringify(s)))"});
    EXPECT_EQ(node.exitStatus, 0) << node.err;
    EXPECT_EQ(json::parse(node.out, nullptr, false), status) << node.out << node.err;
  }
  const std::string nativePid = spawnInSession(
      session, {"env", "GDK_BACKEND=wayland", "gtk3-demo", "--run", "clipboard"});
  EXPECT_TRUE(waitFor([&] {
    testInput("ShowOverview", {"false"});
    testInput("Activate", {nativePid});
    std::optional<ReportLine> line = checkedProbeLine(inside({insideProbe}));
    return line && line->path == "/usr/bin/gtk3-demo" && line->shown;
  })) << "the probe did not name the native gtk3-demo in front";

  // Disabled by the user: named as such.
  gdbusCall("DisableExtension", kProbesExtensionUuid);
  ASSERT_TRUE(waitFor([] {
    return gdbusCall("GetExtensionInfo", kProbesExtensionUuid).find("'state': <2.0>") !=
           std::string::npos;
  }));
  expectBlind(run(), "gnome-extension-disabled");
  gdbusCall("EnableExtension", kProbesExtensionUuid);
  stopDesktopSession(session);

  // A metadata that does not declare the running Shell: out of date, with what it declares.
  {
    const fs::path metadata = userExtension() / "metadata.json";
    json m = json::parse(std::ifstream(metadata));
    m["shell-version"] = json::array({"40"});
    std::ofstream(metadata) << m.dump();
  }
  ASSERT_TRUE(startSession(true)) << "GNOME Shell " << generation() << " did not start again";
  status = run();
  expectBlind(status, "gnome-extension-out-of-date");
  EXPECT_EQ(status["extensionShellVersions"], json::array({"40"})) << status;
}

}  // namespace
