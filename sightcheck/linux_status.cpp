// The rules: which tool sees what on each desktop, and why the GNOME extension does not answer.
#include "linux_status.h"

#include "extension_folder.h"
#include "platform/gnome/shell_interface.h"
#include "reasons.h"

namespace sightcheck {

namespace {

using platform::gnome::ExtensionState;
using platform::gnome::ShellExtensionsReport;

// Why our extension does not answer, from the shell's word on it and the disk. A reply that did
// not read strictly says nothing, so the disk or the fallback speaks instead.
void explainExtension(const LinuxFacts& facts, Status& status) {
  const ShellExtensionsReport& shell = *facts.shell;
  const bool globallyOff = shell.userExtensionsEnabled == false;
  if (globallyOff) status.reasons.push_back(reason::kUserExtensionsDisabled);
  auto outOfDate = [&](const std::vector<std::string>& declared) {
    status.reasons.push_back(reason::kExtensionOutOfDate);
    status.extensionShellVersions = declared;
  };

  if (shell.info && shell.info->known) {
    const platform::gnome::ExtensionInfo& info = *shell.info;
    switch (*info.state) {
      case ExtensionState::outOfDate:
        // 43 and 44 send no shell-version: the folder the shell loaded declares it.
        if (!info.shellVersions.empty()) {
          outOfDate(info.shellVersions);
        } else {
          outOfDate(declaredShellVersions(info.path).value_or(std::vector<std::string>{}));
        }
        return;
      case ExtensionState::error: {
        status.reasons.push_back(reason::kExtensionError);
        std::string error = info.error;
        if (error.empty() && shell.errors && !shell.errors->empty()) error = shell.errors->back();
        if (!error.empty()) status.extensionError = error;
        return;
      }
      case ExtensionState::inactive:
      case ExtensionState::initialized:
      case ExtensionState::deactivating:
        if (!globallyOff) status.reasons.push_back(reason::kExtensionDisabled);
        return;
      case ExtensionState::uninstalled:
        status.reasons.push_back(reason::kExtensionNotInstalled);
        return;
      case ExtensionState::active:
      case ExtensionState::activating:
      case ExtensionState::downloading:
        // Running, yet not ours: a copy of another version the shell loaded before an update.
        if (shell.ourVersion && *shell.ourVersion != platform::gnome::kShellVersion) {
          status.reasons.push_back(reason::kExtensionNeedsLogin);
        } else if (!globallyOff) {
          status.reasons.push_back(reason::kExtensionNotAnswering);
        }
        return;
    }
  }
  if (!facts.installedFolder) {
    status.reasons.push_back(reason::kExtensionNotInstalled);
    return;
  }
  if (!shell.info) {
    // The shell did not say: only what the disk shows holds.
    if (!globallyOff) status.reasons.push_back(reason::kExtensionNotAnswering);
    return;
  }
  // On disk, unknown to the shell: it looks for extensions only when it starts.
  if (shell.shellVersion && facts.installedDeclares &&
      !declaresShell(*facts.installedDeclares, *shell.shellVersion)) {
    outOfDate(*facts.installedDeclares);
    return;
  }
  status.reasons.push_back(reason::kExtensionNeedsLogin);
}

// Why our KWin module does not answer. KWin's connection holding its name is all the bus can
// vouch for (a squatter's name tells nothing); otherwise the disk and kwinrc tell.
void explainKwinModule(const LinuxFacts& facts, Status& status) {
  if (!facts.kwinModule) return;
  const KwinModuleReport& bus = *facts.kwinModule;
  if (bus.heldByKwin) {
    status.reasons.push_back(bus.version && *bus.version != kKwinModuleVersion
                                 ? reason::kKwinModuleOtherVersion
                                 : reason::kKwinModuleNotAnswering);
    return;
  }
  const bool off = facts.kwinModuleEnabled == false;
  if (!facts.kwinModuleFile) status.reasons.push_back(reason::kKwinModuleNotInstalled);
  if (off) status.reasons.push_back(reason::kKwinModuleDisabled);
  // Installed, left on, and KWin does not hold its name: KWin did not load it.
  if (facts.kwinModuleFile && !off) status.reasons.push_back(reason::kKwinModuleNotLoaded);
}

}  // namespace

Status linuxStatus(const LinuxFacts& facts) {
  Status status;
  status.platform = "linux";
  status.session = facts.session;
  status.desktop = facts.desktop.empty()                       ? "none"
                   : facts.desktop == "gnome-without-extension" ? "gnome"
                   : facts.desktop == "kwin-without-module"     ? "kwin"
                                                                : facts.desktop;
  const std::string throughX11 = facts.x11Answers ? "x11" : "none";
  if (facts.shell && facts.shell->shellRuns) status.gnomeShell = facts.shell->shellVersion;

  if (facts.session == "none") {
    status.reasons.push_back(reason::kNoDisplay);
    return status;
  }
  if (facts.session == "x11") {
    if (facts.x11Answers) {
      status.probe = status.sentry = "all";
    } else {
      status.reasons.push_back(reason::kX11Unreachable);
    }
    return status;
  }

  // Wayland.
  if (facts.desktop == "gnome" || facts.desktop == "kwin") {
    // Our extension or KWin module answers: the sentry sees every drag, native ones too.
    status.probe = status.sentry = "all";
    return status;
  }
  if (facts.desktop == "gnome-without-extension") {
    // The probe reads Xwayland; the sentry follows the shell, silent until the extension answers.
    status.probe = throughX11;
    explainExtension(facts, status);
  } else if (facts.desktop == "sway" || facts.desktop == "hyprland" ||
             facts.desktop == "kwin-without-module") {
    status.probe = "all";
    status.sentry = throughX11;
    status.reasons.push_back(reason::kNativeDragsUnseen);
    if (facts.desktop == "kwin-without-module") explainKwinModule(facts, status);
  } else {
    if (facts.shell && !facts.shell->busAnswered)
      status.reasons.push_back(reason::kSessionBusUnreachable);
    status.probe = status.sentry = throughX11;
    if (facts.x11Answers) status.reasons.push_back(reason::kCompositorThroughXwayland);
  }
  if (!facts.x11Answers) status.reasons.push_back(reason::kXwaylandUnreachable);
  return status;
}

}  // namespace sightcheck
