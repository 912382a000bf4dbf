// sightcheck's rules over gathered facts: what each tool sees on each desktop, and the reason the
// GNOME extension gives none, from the shell's word and the disk; and the line they make.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sightcheck/linux_status.h"

namespace {

using platform::gnome::ExtensionInfo;
using platform::gnome::ExtensionState;
using platform::gnome::ShellExtensionsReport;
using sightcheck::LinuxFacts;
using sightcheck::linuxStatus;
using sightcheck::statusLine;
using Reasons = std::vector<std::string>;

struct SeeCase {
  const char* name;
  std::string session, desktop;
  bool x11Answers;
  bool busAnswered;
  std::string probe, sentry;
  Reasons reasons;
};

TEST(StatusRules, WhatEachToolSeesOnEachDesktop) {
  const std::vector<SeeCase> cases = {
      {"no_display", "none", "", false, false, "none", "none", {"no-display"}},
      {"x11", "x11", "x11", true, false, "all", "all", {}},
      {"x11_unreachable", "x11", "x11", false, false, "none", "none", {"x11-display-unreachable"}},
      {"gnome_with_extension", "wayland", "gnome", true, true, "all", "all", {}},
      {"sway", "wayland", "sway", true, false, "all", "x11", {"native-drags-unseen"}},
      {"hyprland", "wayland", "hyprland", true, false, "all", "x11", {"native-drags-unseen"}},
      {"kwin_with_module", "wayland", "kwin", true, true, "all", "all", {}},
      {"kwin", "wayland", "kwin-without-module", true, true, "all", "x11", {"native-drags-unseen"}},
      {"kwin_without_xwayland", "wayland", "kwin-without-module", false, true, "all", "none",
       {"native-drags-unseen", "xwayland-unreachable"}},
      {"other_compositor", "wayland", "x11", true, true, "x11", "x11",
       {"compositor-through-xwayland"}},
      {"other_compositor_no_xwayland", "wayland", "x11", false, true, "none", "none",
       {"xwayland-unreachable"}},
      {"bus_unreachable", "wayland", "x11", true, false, "x11", "x11",
       {"session-bus-unreachable", "compositor-through-xwayland"}},
  };
  for (const SeeCase& c : cases) {
    SCOPED_TRACE(c.name);
    LinuxFacts facts;
    facts.session = c.session;
    facts.desktop = c.desktop;
    facts.x11Answers = c.x11Answers;
    if (c.session == "wayland" && c.desktop != "sway" && c.desktop != "hyprland" &&
        !c.desktop.starts_with("kwin")) {
      facts.shell = ShellExtensionsReport{};
      facts.shell->busAnswered = c.busAnswered;
    }
    sightcheck::Status s = linuxStatus(facts);
    EXPECT_EQ(s.probe, c.probe);
    EXPECT_EQ(s.sentry, c.sentry);
    EXPECT_EQ(s.reasons, c.reasons);
    EXPECT_EQ(s.platform, "linux");
    EXPECT_EQ(s.desktop, c.desktop.empty()                      ? "none"
                         : c.desktop == "kwin-without-module" ? "kwin"
                                                              : c.desktop);
  }
}

class ExtensionReasons : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("sightcheck-rules." + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "." + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "metadata.json")
        << R"({"uuid": "desktop-probes@desktopprobes.org", "shell-version": ["45", "46"]})";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // GNOME without our extension answering, Xwayland there.
  sightcheck::Status statusWith(const ShellExtensionsReport& shell, bool onDisk,
                                std::vector<std::string> declares = {"43", "44"}) {
    LinuxFacts facts;
    facts.session = "wayland";
    facts.desktop = "gnome-without-extension";
    facts.x11Answers = true;
    facts.shell = shell;
    if (onDisk) {
      facts.installedFolder = dir.string();
      facts.installedDeclares = declares;
    }
    return linuxStatus(facts);
  }
  static ShellExtensionsReport shellSaying(std::optional<ExtensionInfo> info) {
    ShellExtensionsReport r;
    r.busAnswered = r.shellRuns = true;
    r.shellVersion = "43.9";
    r.userExtensionsEnabled = true;
    r.info = std::move(info);
    r.errors = std::vector<std::string>{};
    return r;
  }
  static ExtensionInfo known(ExtensionState state, std::string path = "") {
    ExtensionInfo info;
    info.known = true;
    info.state = state;
    info.path = std::move(path);
    return info;
  }
  std::filesystem::path dir;
};

TEST_F(ExtensionReasons, FromTheShellsStateOfIt) {
  struct Case {
    const char* name;
    ExtensionState state;
    Reasons reasons;
  };
  const std::vector<Case> cases = {
      {"inactive", ExtensionState::inactive, {"gnome-extension-disabled"}},
      {"initialized", ExtensionState::initialized, {"gnome-extension-disabled"}},
      {"deactivating", ExtensionState::deactivating, {"gnome-extension-disabled"}},
      {"uninstalled", ExtensionState::uninstalled, {"gnome-extension-not-installed"}},
      {"active_yet_silent", ExtensionState::active, {"gnome-extension-not-answering"}},
      {"error", ExtensionState::error, {"gnome-extension-error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sightcheck::Status s = statusWith(shellSaying(known(c.state)), true);
    EXPECT_EQ(s.reasons, c.reasons);
    EXPECT_EQ(s.probe, "x11");
    EXPECT_EQ(s.sentry, "none");
    EXPECT_EQ(s.desktop, "gnome");
    EXPECT_EQ(s.gnomeShell, "43.9");
  }
}

TEST_F(ExtensionReasons, OutOfDateNamesTheVersionsItDeclares) {
  // 45 and later send them; 43 and 44 send none, and the folder the shell loaded tells.
  ExtensionInfo withList = known(ExtensionState::outOfDate);
  withList.shellVersions = {"47", "48"};
  sightcheck::Status s = statusWith(shellSaying(withList), true);
  EXPECT_EQ(s.reasons, Reasons{"gnome-extension-out-of-date"});
  EXPECT_EQ(s.extensionShellVersions, (std::vector<std::string>{"47", "48"}));

  s = statusWith(shellSaying(known(ExtensionState::outOfDate, dir.string())), true);
  EXPECT_EQ(s.reasons, Reasons{"gnome-extension-out-of-date"});
  EXPECT_EQ(s.extensionShellVersions, (std::vector<std::string>{"45", "46"}));
}

TEST_F(ExtensionReasons, AnErrorCarriesTheShellsText) {
  ExtensionInfo info = known(ExtensionState::error);
  info.error = "SyntaxError: unexpected token";
  EXPECT_EQ(statusWith(shellSaying(info), true).extensionError, "SyntaxError: unexpected token");
  // Without one in the info, the last of GetExtensionErrors.
  ShellExtensionsReport shell = shellSaying(known(ExtensionState::error));
  shell.errors = std::vector<std::string>{"first", "last"};
  EXPECT_EQ(statusWith(shell, true).extensionError, "last");
}

TEST_F(ExtensionReasons, UnknownToTheShell) {
  EXPECT_EQ(statusWith(shellSaying(ExtensionInfo{}), false).reasons,
            Reasons{"gnome-extension-not-installed"});
  // On disk and declaring the running version: the shell finds it at its next start.
  EXPECT_EQ(statusWith(shellSaying(ExtensionInfo{}), true).reasons,
            Reasons{"gnome-extension-needs-login"});
  // On disk but declaring others: it would load as out of date.
  sightcheck::Status s = statusWith(shellSaying(ExtensionInfo{}), true, {"45", "46"});
  EXPECT_EQ(s.reasons, Reasons{"gnome-extension-out-of-date"});
  EXPECT_EQ(s.extensionShellVersions, (std::vector<std::string>{"45", "46"}));
}

TEST_F(ExtensionReasons, AnotherVersionRunningWaitsForTheNextLogin) {
  ShellExtensionsReport shell = shellSaying(known(ExtensionState::active));
  shell.ourVersion = 2;
  EXPECT_EQ(statusWith(shell, true).reasons, Reasons{"gnome-extension-needs-login"});
}

TEST_F(ExtensionReasons, UserExtensionsOffGlobally) {
  ShellExtensionsReport shell = shellSaying(known(ExtensionState::inactive));
  shell.userExtensionsEnabled = false;
  EXPECT_EQ(statusWith(shell, true).reasons, Reasons{"gnome-user-extensions-disabled"});
  shell.info = ExtensionInfo{};
  EXPECT_EQ(statusWith(shell, false).reasons,
            (Reasons{"gnome-user-extensions-disabled", "gnome-extension-not-installed"}));
}

TEST_F(ExtensionReasons, AShellThatDidNotSayLeavesOnlyWhatTheDiskShows) {
  ShellExtensionsReport shell = shellSaying(std::nullopt);
  shell.shellVersion.reset();
  shell.userExtensionsEnabled.reset();
  EXPECT_EQ(statusWith(shell, true).reasons, Reasons{"gnome-extension-not-answering"});
  EXPECT_EQ(statusWith(shell, false).reasons, Reasons{"gnome-extension-not-installed"});
  EXPECT_FALSE(statusWith(shell, true).gnomeShell);
}

struct ModuleCase {
  const char* name;
  bool heldByKwin;
  std::optional<std::uint32_t> version;
  bool file;
  std::optional<bool> enabled;
  Reasons why;  // after native-drags-unseen
};

// KWin without our module answering: the bus vouches only for KWin's own connection; otherwise the
// file and kwinrc say which step is missing.
TEST(StatusRules, WhyTheKwinModuleDoesNotAnswer) {
  const std::vector<ModuleCase> cases = {
      {"nothing anywhere", false, {}, false, {}, {"kwin-module-not-installed"}},
      {"no file, kwinrc says nothing", false, {}, false, true, {"kwin-module-not-installed"}},
      {"no file and off", false, {}, false, false,
       {"kwin-module-not-installed", "kwin-module-disabled"}},
      {"installed, off", false, {}, true, false, {"kwin-module-disabled"}},
      {"installed, on, not held", false, {}, true, true, {"kwin-module-not-loaded"}},
      {"installed, kwinrc unread", false, {}, true, {}, {"kwin-module-not-loaded"}},
      {"held, another version", true, 2, true, {}, {"kwin-module-other-version"}},
      {"held, version 0", true, 0, false, {}, {"kwin-module-other-version"}},
      {"held, ours, late for the choice", true, 1, true, true, {"kwin-module-not-answering"}},
      {"held, no version read", true, {}, true, {}, {"kwin-module-not-answering"}},
  };
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    LinuxFacts facts;
    facts.session = "wayland";
    facts.desktop = "kwin-without-module";
    facts.x11Answers = true;
    facts.kwinModule = sightcheck::KwinModuleReport{c.heldByKwin, c.version};
    facts.kwinModuleFile = c.file;
    facts.kwinModuleEnabled = c.enabled;
    sightcheck::Status s = linuxStatus(facts);
    Reasons expected = {"native-drags-unseen"};
    expected.insert(expected.end(), c.why.begin(), c.why.end());
    EXPECT_EQ(s.reasons, expected);
    EXPECT_EQ(s.probe, "all");
    EXPECT_EQ(s.sentry, "x11");
  }
  // With the module answering, or the module not looked for, nothing is said of it.
  LinuxFacts facts;
  facts.session = "wayland";
  facts.desktop = "kwin";
  facts.x11Answers = true;
  facts.kwinModule = sightcheck::KwinModuleReport{};
  EXPECT_EQ(linuxStatus(facts).reasons, Reasons{});
  facts.desktop = "kwin-without-module";
  facts.kwinModule.reset();
  EXPECT_EQ(linuxStatus(facts).reasons, Reasons{"native-drags-unseen"});
}

TEST(StatusLine, EscapesAsTheProbeAndLeavesOutTextThatIsNotUtf8) {
  sightcheck::Status s;
  s.platform = "linux";
  s.session = "wayland";
  s.desktop = "gnome";
  s.probe = "x11";
  s.reasons = {"gnome-extension-error"};
  s.gnomeShell = "48.7";
  s.extensionError = "bad \"quote\" in /path\n";
  EXPECT_EQ(statusLine(s),
            "{\"desktop\":\"gnome\",\"extensionError\":\"bad \\\"quote\\\" in \\/path\\n\","
            "\"gnomeShell\":\"48.7\",\"platform\":\"linux\",\"probe\":\"x11\","
            "\"reasons\":[\"gnome-extension-error\"],\"sentry\":\"none\",\"session\":\"wayland\"}\n");
  s.extensionError = "\xff\xfe";
  s.extensionShellVersions = std::vector<std::string>{"45", "\xc0"};
  EXPECT_EQ(statusLine(s),
            "{\"desktop\":\"gnome\",\"extensionShellVersions\":[\"45\"],\"gnomeShell\":\"48.7\","
            "\"platform\":\"linux\",\"probe\":\"x11\",\"reasons\":[\"gnome-extension-error\"],"
            "\"sentry\":\"none\",\"session\":\"wayland\"}\n");
}

}  // namespace
