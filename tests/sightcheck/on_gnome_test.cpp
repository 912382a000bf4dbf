// The built sightcheck in a GNOME Wayland session whose shell a scripted stand-in plays on a
// private bus: the reason it gives for each state the shell reports, hostile and malformed
// answers read as nothing, a frozen shell and a broken bus within the bound; and
// install-companion enabling through the shell or the settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/platform/gnome/fake_shell.h"
#include "tests/support/child_process.h"
#include "tests/support/xvfb_server.h"

namespace {

using namespace std::chrono_literals;
using namespace gnometest;
namespace fs = std::filesystem;
constexpr const char* kUuid = "desktop-probes@desktopprobes.org";
// sightcheck bounds itself to a second; this tells a bound from a hang under the sanitizers.
constexpr auto kHang = 3s;

void writeFile(const fs::path& file, const std::string& text, bool executable = false) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
  if (executable) chmod(file.c_str(), 0755);
}

class SightcheckOnGnome : public FakeShellTest {
 protected:
  void SetUp() override {
    FakeShellTest::SetUp();
    home = fs::temp_directory_path() / ("sightcheck-gnome." + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "system");
    fs::create_directories(home / "bin");
  }
  void TearDown() override {
    fs::remove_all(home);
    FakeShellTest::TearDown();
  }
  fs::path userFolder() const { return home / ".local/share/gnome-shell/extensions" / kUuid; }
  void installOnDisk(const std::string& versions) {
    writeFile(userFolder() / "metadata.json",
              std::string("{\"uuid\": \"") + kUuid + "\", \"shell-version\": [" + versions + "]}");
  }
  std::map<std::string, std::string> env() const {
    std::map<std::string, std::string> e = waylandSessionEnv(bus);
    e["HOME"] = home.string();
    e["XDG_DATA_DIRS"] = (home / "system").string();
    e["PATH"] = (home / "bin").string() + ":/usr/bin:/bin";
    return e;
  }
  testsupport::ChildResult run(const std::vector<std::string>& args = {}) {
    testsupport::ChildOptions options;
    options.args = args;
    options.env = env();
    options.replaceEnvironment = true;
    options.timeout = kHang;
    return testsupport::runChild(testsupport::toolPath("sightcheck"), options);
  }
  // The line after the script, which must leave a quiet exit 0.
  std::string lineAfter(const std::vector<std::string>& script) {
    for (const std::string& line : script) EXPECT_EQ(tell(shell, line), "ok") << line;
    testsupport::ChildResult r = run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    return r.out;
  }
  fs::path home;
};

// GNOME without the extension answering and no Xwayland: the reason is all that differs.
std::string withoutExtension(const std::string& reasons, const std::string& more = "") {
  return "{\"desktop\":\"gnome\"," + more +
         "\"gnomeShell\":\"43.9\",\"platform\":\"linux\",\"probe\":\"none\",\"reasons\":[" +
         reasons + ",\"xwayland-unreachable\"],\"sentry\":\"none\",\"session\":\"wayland\"}\n";
}

TEST_F(SightcheckOnGnome, TheReasonForEachStateTheShellReports) {
  struct Case {
    const char* name;
    std::vector<std::string> script;  // after "own-shell"
    const char* onDisk;               // the versions the user's folder declares; null: none
    std::string line;
  };
  const std::string folder = (home / ".local/share/gnome-shell/extensions" / kUuid).string();
  const std::vector<Case> cases = {
      {"not_installed", {"info none"}, nullptr,
       withoutExtension("\"gnome-extension-not-installed\"")},
      {"installed_since_login", {"info none"}, "\"43\", \"44\"",
       withoutExtension("\"gnome-extension-needs-login\"")},
      {"installed_for_another_shell", {"info none"}, "\"45\", \"46\"",
       withoutExtension("\"gnome-extension-out-of-date\"",
                        "\"extensionShellVersions\":[\"45\",\"46\"],")},
      {"disabled", {"info 2 " + folder}, "\"43\"", withoutExtension("\"gnome-extension-disabled\"")},
      {"never_enabled", {"info 6 " + folder}, "\"43\"",
       withoutExtension("\"gnome-extension-disabled\"")},
      {"out_of_date_as_43_says", {"info 4 " + folder}, "\"40\", \"41\"",
       withoutExtension("\"gnome-extension-out-of-date\"",
                        "\"extensionShellVersions\":[\"40\",\"41\"],")},
      {"out_of_date_as_48_says", {"info 4 " + folder, "info-versions 45 46"}, "\"45\", \"46\"",
       withoutExtension("\"gnome-extension-out-of-date\"",
                        "\"extensionShellVersions\":[\"45\",\"46\"],")},
      {"failed_to_load", {"info 3 " + folder, "info-error TypeError: x is \"undefined\""}, "\"43\"",
       withoutExtension("\"gnome-extension-error\"",
                        "\"extensionError\":\"TypeError: x is \\\"undefined\\\"\",")},
      {"failed_with_errors_only", {"info 3 " + folder, "errors first", "errors second"}, "\"43\"",
       withoutExtension("\"gnome-extension-error\"", "\"extensionError\":\"second\",")},
      {"extensions_off_globally", {"info 2 " + folder, "user-extensions 0"}, "\"43\"",
       withoutExtension("\"gnome-user-extensions-disabled\"")},
      {"active_but_silent", {"info 1 " + folder}, "\"43\"",
       withoutExtension("\"gnome-extension-not-answering\"")},
      {"an_older_copy_running", {"info 1 " + folder, "version 2", "own"}, "\"43\"",
       withoutExtension("\"gnome-extension-needs-login\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home / ".local");
    if (c.onDisk) installOnDisk(c.onDisk);
    std::vector<std::string> script = {"own-shell", "version 3", "user-extensions 1", "info none",
                                       "info-versions", "info-error", "info-hostile none"};
    script.insert(script.end(), c.script.begin(), c.script.end());
    EXPECT_EQ(lineAfter(script), c.line);
    tell(shell, "release");
  }
}

TEST_F(SightcheckOnGnome, WithTheExtensionBothToolsSeeEverything) {
  EXPECT_EQ(lineAfter({"own", "shell-version 48.7"}),
            "{\"desktop\":\"gnome\",\"gnomeShell\":\"48.7\",\"platform\":\"linux\",\"probe\":"
            "\"all\",\"reasons\":[],\"sentry\":\"all\",\"session\":\"wayland\"}\n");
}

// A malformed answer says nothing: with our folder on disk the shell's word is missing, so no
// state of it is claimed.
TEST_F(SightcheckOnGnome, MalformedAnswersReadAsNothing) {
  installOnDisk("\"43\"");
  const std::string folder = userFolder().string();
  const std::vector<std::vector<std::string>> scripts = {
      {"info-hostile state-string"}, {"info-hostile state-fraction"},
      {"info-hostile state-unknown"}, {"info-hostile other-uuid"},
      {"info-hostile no-state"},     {"info-hostile long-error"},
      {"info-versions 45 46", "info-hostile versions-numbers"},
      {"mode GetExtensionInfo wrong"}, {"mode GetExtensionInfo error"},
      {"mode GetExtensionInfo silent"},
  };
  for (const auto& hostile : scripts) {
    SCOPED_TRACE(hostile.back());
    std::vector<std::string> script = {"own-shell", "info 2 " + folder};
    script.insert(script.end(), hostile.begin(), hostile.end());
    EXPECT_EQ(lineAfter(script), withoutExtension("\"gnome-extension-not-answering\""));
    for (const char* reset : {"info-hostile none", "info-versions", "mode GetExtensionInfo normal",
                              "release"})
      tell(shell, reset);
  }
  // Properties of the wrong type: no version is claimed, and extensions are not called off.
  std::string line = lineAfter({"own-shell", "info 2 " + folder, "user-extensions 0",
                                "mode Get wrong"});
  EXPECT_EQ(line.find("gnomeShell"), std::string::npos) << line;
  EXPECT_NE(line.find("\"gnome-extension-disabled\""), std::string::npos) << line;
}

// Every wait at once: a frozen shell and a stopped Xwayland, each met within its share.
TEST_F(SightcheckOnGnome, AFrozenShellAndAStoppedXwaylandWithinTheBound) {
  installOnDisk("\"43\"");
  testsupport::XvfbServer xvfb = testsupport::startXvfb();
  ASSERT_FALSE(xvfb.display.empty());
  ASSERT_EQ(tell(shell, "own"), "ok");
  freeze(shell);
  kill(xvfb.pid, SIGSTOP);
  testsupport::ChildOptions options;
  options.env = env();
  options.env["DISPLAY"] = xvfb.display;
  options.replaceEnvironment = true;
  options.timeout = kHang;
  testsupport::ChildResult r = testsupport::runChild(testsupport::toolPath("sightcheck"), options);
  thaw(shell);
  kill(xvfb.pid, SIGCONT);
  testsupport::stopXvfb(xvfb);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\"desktop\":\"gnome\",\"platform\":\"linux\",\"probe\":\"none\",\"reasons\":["
            "\"gnome-extension-not-answering\",\"xwayland-unreachable\"],\"sentry\":\"none\","
            "\"session\":\"wayland\"}\n");
}

class InstallOnGnome : public SightcheckOnGnome {
 protected:
  void SetUp() override {
    SightcheckOnGnome::SetUp();
    // gsettings as a stand-in keeping each key in a file, and logging every call.
    writeFile(home / "bin/gsettings",
              "#!/bin/sh\n"
              "echo \"$*\" >>\"$HOME/gsettings.log\"\n"
              "key=\"$HOME/settings.$3\"\n"
              "case $1 in\n"
              "  get) if [ -f \"$key\" ]; then cat \"$key\"; else echo '@as []'; fi ;;\n"
              "  set) printf '%s\\n' \"$4\" >\"$key\" ;;\n"
              "  *) exit 1 ;;\n"
              "esac\n",
              true);
  }
  std::string setting(const char* key) {
    std::ifstream in(home / (std::string("settings.") + key));
    std::string text;
    std::getline(in, text);
    return text;
  }
};

TEST_F(InstallOnGnome, ANewCopyIsEnabledInTheSettingsAndWaitsForTheNextLogin) {
  writeFile(home / "settings.enabled-extensions", "['other@x.org']\n");
  writeFile(home / "settings.disabled-extensions", "['desktop-probes@desktopprobes.org']\n");
  for (const char* line : {"own-shell", "shell-version 43.9", "info none", "enable-result 0"})
    ASSERT_EQ(tell(shell, line), "ok");
  testsupport::ChildResult r = run({"install-companion"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\"installed\":true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"entry\":\"legacy\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"loginNeeded\":true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"enabled\":true"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(userFolder() / "extension.js"));
  EXPECT_EQ(setting("enabled-extensions"), "['other@x.org', 'desktop-probes@desktopprobes.org']");
  EXPECT_EQ(setting("disabled-extensions"), "[]");
  // And now the status says the next login is what is missing.
  testsupport::ChildResult s = run();
  EXPECT_NE(s.out.find("\"gnome-extension-needs-login\""), std::string::npos) << s.out;
}

TEST_F(InstallOnGnome, TheVeryFolderTheShellRunsIsEnabledThroughItAtOnce) {
  for (const char* line : {"own-shell", "shell-version 48.7", "info none"}) tell(shell, line);
  ASSERT_NE(run({"install-companion"}).out.find("\"installed\":true"), std::string::npos);
  fs::remove(home / "gsettings.log");
  for (const std::string& line : {std::string("info 2 ") + userFolder().string(),
                                  std::string("enable-result 1")})
    ASSERT_EQ(tell(shell, line), "ok");
  testsupport::ChildResult r = run({"install-companion"});
  EXPECT_NE(r.out.find("\"entry\":\"module\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"loginNeeded\":false"), std::string::npos) << r.out;
  EXPECT_EQ(tell(shell, "calls EnableExtension"), "2");
  EXPECT_FALSE(fs::exists(home / "gsettings.log"));
}

TEST_F(InstallOnGnome, RefusesAnUnsupportedShellAndLeavesEverythingAsItWas) {
  for (const char* line : {"own-shell", "shell-version 42.9"}) tell(shell, line);
  testsupport::ChildResult r = run({"install-companion"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\"refused\":\"unsupported-gnome-shell\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("GNOME Shell 42.9 is not supported"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(home / ".local"));
  EXPECT_FALSE(fs::exists(home / "gsettings.log"));
}

TEST_F(InstallOnGnome, WithoutARunningShellAsksGnomeShellItsVersion) {
  writeFile(home / "bin/gnome-shell", "#!/bin/sh\necho 'GNOME Shell 50.5'\n", true);
  testsupport::ChildResult r = run({"install-companion"});
  EXPECT_NE(r.out.find("\"gnomeShell\":\"50.5\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"entry\":\"module\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"loginNeeded\":true"), std::string::npos) << r.out;
  // One that does not run (this machine may have a real one further along PATH).
  writeFile(home / "bin/gnome-shell", "#!/bin/sh\nexit 1\n", true);
  fs::remove_all(home / ".local");
  r = run({"install-companion"});
  EXPECT_NE(r.out.find("\"refused\":\"no-gnome-shell\""), std::string::npos) << r.out;
}

}  // namespace
