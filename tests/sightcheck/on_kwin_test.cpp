// The built sightcheck in a KDE Plasma Wayland session whose KWin a scripted stand-in plays on a
// private bus (no Xwayland): the reason it gives for each state of our KWin module, from KWin's
// connection on the bus, the plugin folders and the user's kwinrc; a squatter on the module's name
// is no module, and a silent one costs the line no more than its bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/private_bus.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
// sightcheck bounds itself to a second; this tells a bound from a hang under the sanitizers.
constexpr auto kHang = 3s;

// KWin without our module answering, no Xwayland: only the module's reasons differ.
std::string withoutModule(const std::string& why) {
  return "{\"desktop\":\"kwin\",\"platform\":\"linux\",\"probe\":\"all\",\"reasons\":"
         "[\"native-drags-unseen\"," +
         why + "\"xwayland-unreachable\"],\"sentry\":\"none\",\"session\":\"wayland\"}\n";
}

const std::string kWithModule =
    "{\"desktop\":\"kwin\",\"platform\":\"linux\",\"probe\":\"all\",\"reasons\":[],"
    "\"sentry\":\"all\",\"session\":\"wayland\"}\n";

struct ModuleCase {
  const char* name;
  std::vector<std::string> script;  // told to the stand-in after it owns org.kde.KWin
  bool fileInstalled;               // under $QT_PLUGIN_PATH, where KWin 6 looks
  std::string kwinrc;               // in $XDG_CONFIG_HOME; "" for none
  std::string line;
};

class SightcheckOnKwin : public testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("sightcheck-kwin." + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "plugins");
    fs::create_directories(home / "config");
    bus = testsupport::startSessionBus();
    ASSERT_FALSE(bus.address.empty());
  }
  void TearDown() override {
    testsupport::stopScriptedPeer(kwin);
    testsupport::stopSessionBus(bus);
    fs::remove_all(home);
  }
  void startKwin(const std::vector<std::string>& script) {
    testsupport::stopScriptedPeer(kwin);
    kwin = testsupport::startScriptedPeer(testsupport::toolPath("fake_kwin_service"), bus);
    ASSERT_TRUE(kwin.ready);
    ASSERT_EQ(testsupport::tell(kwin, "own"), "ok");
    for (const std::string& line : script) ASSERT_EQ(testsupport::tell(kwin, line), "ok") << line;
  }
  testsupport::ChildResult run() {
    testsupport::ChildOptions options;
    options.env = {{"WAYLAND_DISPLAY", "wayland-test"},
                   {"DBUS_SESSION_BUS_ADDRESS", bus.address},
                   {"XDG_RUNTIME_DIR", home.string()},
                   {"HOME", home.string()},
                   {"XDG_CONFIG_HOME", (home / "config").string()},
                   {"QT_PLUGIN_PATH", (home / "plugins").string()},
                   {"PATH", "/usr/bin:/bin"}};
    options.replaceEnvironment = true;
    options.timeout = kHang;
    return testsupport::runChild(testsupport::toolPath("sightcheck"), options);
  }
  fs::path home;
  testsupport::SessionBus bus;
  testsupport::ScriptedPeer kwin;
};

TEST_F(SightcheckOnKwin, SaysWhyOurModuleDoesNotAnswer) {
  const std::string off = "[Plugins]\ndesktopprobesEnabled=false\n";
  const std::vector<ModuleCase> cases = {
      {"nothing installed", {}, false, "", withoutModule("\"kwin-module-not-installed\",")},
      {"installed, not loaded", {}, true, "", withoutModule("\"kwin-module-not-loaded\",")},
      {"installed, left on", {}, true, "[Plugins]\ndesktopprobesEnabled=true\n",
       withoutModule("\"kwin-module-not-loaded\",")},
      {"installed, turned off", {}, true, off, withoutModule("\"kwin-module-disabled\",")},
      {"neither installed nor on", {}, false, off,
       withoutModule("\"kwin-module-not-installed\",\"kwin-module-disabled\",")},
      {"a hostile kwinrc reads as nothing", {}, true,
       "[Plugins]\ndesktopprobesEnabled=false\ndesktopprobesEnabled=true\n\xff",
       withoutModule("\"kwin-module-not-loaded\",")},
      {"another interface version", {"module own", "module-mode version2"}, true, "",
       withoutModule("\"kwin-module-other-version\",")},
      {"a silent module", {"module own", "module-mode silent"}, true, "",
       withoutModule("\"kwin-module-not-answering\",")},
      // Another process on the module's name, answering our version: no module at all.
      {"a squatter, nothing installed", {"module squat"}, false, "",
       withoutModule("\"kwin-module-not-installed\",")},
      {"a squatter, installed", {"module squat"}, true, "",
       withoutModule("\"kwin-module-not-loaded\",")},
      {"the module answering", {"module own"}, true, "", kWithModule},
      // The choice takes a module by its name and Version(); the probe reads its answer later,
      // strictly, and falls back to the script, while the sentry follows the module.
      {"ours, answering the probe's question badly",
       {"module own", "module-mode wrong-signature"}, true, "", kWithModule},
  };
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    startKwin(c.script);
    fs::remove_all(home / "plugins/kwin");
    if (c.fileInstalled) {
      fs::create_directories(home / "plugins/kwin/plugins");
      std::ofstream(home / "plugins/kwin/plugins/desktopprobes.so") << "module";
    }
    fs::remove(home / "config/kwinrc");
    if (!c.kwinrc.empty()) std::ofstream(home / "config/kwinrc") << c.kwinrc;
    const auto start = std::chrono::steady_clock::now();
    testsupport::ChildResult r = run();
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHang);
  }
}

}  // namespace
