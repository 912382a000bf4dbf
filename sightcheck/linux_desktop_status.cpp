// Gathering the facts of this Linux desktop within the tools' second: the desktop choice as the
// tools make it, X11's answer, and one round of questions to the shell.
#include <chrono>
#include <cstdlib>

#include "commands.h"
#include "extension_folder.h"
#include "kwin_module.h"
#include "linux_status.h"
#include "platform/linux/chosen_desktop.h"
#include "platform/posix/deadline.h"
#include "platform/x11/display_check.h"

namespace sightcheck {

namespace {

using platform::posix::Deadline;

// Whatever hangs, the line comes within a second, as the tools' own: the choice takes at most
// its bus share (kBusChoiceMs in platform/linux/desktop_choice.cpp, mirrored here), X11 then has
// kX11CheckMs to accept, the shell kShellRoundMs for its round, or, the choice being KWin without
// our module, KWin kKwinRoundMs for its (never both), and kOwnWorkMs is left for the rest (start,
// the folders, kwinrc, the line).
constexpr int kSecondMs = 1000;
constexpr int kChoiceMs = 150;
constexpr int kX11CheckMs = 250;
constexpr int kShellRoundMs = 350;
constexpr int kKwinRoundMs = 250;
constexpr int kOwnWorkMs = 100;
static_assert(kChoiceMs + kX11CheckMs + kShellRoundMs + kOwnWorkMs <= kSecondMs, "GNOME");
static_assert(kChoiceMs + kX11CheckMs + kKwinRoundMs + kOwnWorkMs <= kSecondMs, "KWin");

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

std::string statusOfThisDesktop() {
  LinuxFacts facts;
  facts.session = isSet("WAYLAND_DISPLAY") ? "wayland" : isSet("DISPLAY") ? "x11" : "none";
  if (facts.session == "none") return statusLine(linuxStatus(facts));
  facts.desktop = platform::linux_desktop::chosenDesktopName();
  facts.x11Answers =
      isSet("DISPLAY") && platform::x11::displayAccepts(Deadline::in(std::chrono::milliseconds(kX11CheckMs)));
#if SIGHTCHECK_WITH_GNOME
  if (facts.session == "wayland" && facts.desktop != "sway" && facts.desktop != "hyprland" &&
      facts.desktop != "kwin" && facts.desktop != "kwin-without-module")
    facts.shell = platform::gnome::readShellExtensions(
        kExtensionUuid, Deadline::in(std::chrono::milliseconds(kShellRoundMs)));
#endif
#if SIGHTCHECK_WITH_KWIN
  if (facts.session == "wayland" && facts.desktop == "kwin-without-module") {
    facts.kwinModule = readKwinModule(Deadline::in(std::chrono::milliseconds(kKwinRoundMs)));
    facts.kwinModuleFile = kwinModuleFileIn(kwinPluginFolders());
    facts.kwinModuleEnabled = kwinModuleEnabledSettingAt(userKwinrcPath());
  }
#endif
  facts.installedFolder = installedExtensionFolder();
  if (facts.installedFolder) facts.installedDeclares = declaredShellVersions(*facts.installedFolder);
  return statusLine(linuxStatus(facts));
}

}  // namespace sightcheck
