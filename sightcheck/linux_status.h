// What the tools see on a Linux desktop, from facts gathered once: the rules, apart from the
// gathering so they can be tested on any machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kwin_module.h"
#include "platform/gnome/shell_extensions.h"
#include "status_line.h"

namespace sightcheck {

struct LinuxFacts {
  std::string session;  // "x11", "wayland", "none"
  // The desktop choice's candidate (platform/linux/desktop_backend.h, chosenDesktopName()).
  std::string desktop;
  bool x11Answers = false;  // DISPLAY's server accepted us
  // The session bus's round of questions to the shell, asked in a Wayland session when the
  // choice is GNOME or X11.
  std::optional<platform::gnome::ShellExtensionsReport> shell;
  // Our extension's folder where the shell would find it, and what its metadata declares.
  std::optional<std::string> installedFolder;
  std::optional<std::vector<std::string>> installedDeclares;
  // Our KWin module, looked for when the choice is KWin without it: the bus round (absent when
  // this build has no KWin backend), its file where KWin loads plugins, the user's kwinrc.
  std::optional<KwinModuleReport> kwinModule;
  bool kwinModuleFile = false;
  std::optional<bool> kwinModuleEnabled;
};

Status linuxStatus(const LinuxFacts& facts);

}  // namespace sightcheck
