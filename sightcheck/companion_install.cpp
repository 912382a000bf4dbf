// install-companion on Linux: the shell's version (from the running shell, else gnome-shell
// --version), the copy, the enabling (through the running shell when it knows the extension,
// else the user's settings), and whether GNOME needs a new login to load it.
#include <chrono>
#include <optional>

#include "activeprobe/report_line.h"
#include "commands.h"
#include "companion_copy.h"
#include "extension_folder.h"
#include "extension_setting.h"
#include "platform/gnome/shell_extensions.h"
#include "platform/posix/deadline.h"
#include "platform/value.h"
#include "quiet_run.h"

namespace sightcheck {

namespace {

using platform::Value;
using platform::posix::Deadline;

// A person waits for this step: generous, yet bounded, so a stuck shell cannot hold it.
constexpr int kShellAskMs = 2000;
constexpr int kProgramMs = 5000;

std::optional<std::string> installedShellVersion() {
  std::optional<std::string> text = runQuietly({"gnome-shell", "--version"}, kProgramMs);
  const std::string prefix = "GNOME Shell ";
  if (!text || text->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string version = text->substr(prefix.size());
  version = version.substr(0, version.find_first_of(" \n"));
  if (version.empty() || version.size() > 32) return std::nullopt;
  return version;
}

std::string lineOf(Value::Dict fields) {
  return encodeJson(Value(std::move(fields))).value_or("{}") + "\n";
}

}  // namespace

std::string installCompanion() {
  const platform::gnome::ShellExtensionsReport shell = platform::gnome::readShellExtensions(
      kExtensionUuid, Deadline::in(std::chrono::milliseconds(kShellAskMs)));
  std::optional<std::string> version = shell.shellVersion;
  if (!version) version = installedShellVersion();
  std::optional<std::string> shipped = shippedExtensionsFolder();
  Value::Dict line = {{"installed", false}};
  if (version && isValidUtf8(*version)) line["gnomeShell"] = *version;
  if (!shipped) {
    line["refused"] = "no-shipped-extension";
    line["message"] = "No GNOME Shell extension was shipped beside this program.";
    return lineOf(std::move(line));
  }
  if (!version) {
    line["refused"] = "no-gnome-shell";
    line["message"] = "GNOME Shell is neither running nor installed here.";
    return lineOf(std::move(line));
  }
  CopyOutcome copy = copyCompanion(*shipped, *version, userDataFolder());
  if (!copy.path.empty()) line["path"] = copy.path;
  if (!copy.refused.empty()) {
    line["refused"] = copy.refused;
    line["message"] = copy.message;
    return lineOf(std::move(line));
  }

  std::string enabledBy;
  if (shell.shellRuns &&
      platform::gnome::enableThroughShell(kExtensionUuid, Deadline::in(std::chrono::milliseconds(kShellAskMs)))
          .value_or(false)) {
    enabledBy = "shell";
  } else if (enableInSettings(kExtensionUuid)) {
    enabledBy = "settings";
  }
  // The shell loads an extension's files when it starts: only the very folder it runs, unchanged,
  // takes effect at once.
  const bool loaded = shell.info && shell.info->known && shell.info->path == copy.path;
  const bool loginNeeded = !(enabledBy == "shell" && loaded && !copy.changed);

  std::string message = copy.message;
  if (enabledBy.empty()) {
    message += std::string(" Could not enable it: run gnome-extensions enable ") + kExtensionUuid +
               " after the next login.";
  } else {
    message += enabledBy == "shell" ? " Enabled through the running shell."
                                    : " Enabled in the user's settings.";
  }
  message += loginNeeded ? " Log out and in again: GNOME Shell loads it at the next login."
                         : " It runs now.";
  if (shell.userExtensionsEnabled == false)
    message +=
        " Extensions are turned off for this user: turn them on in the Extensions app (or "
        "gsettings set org.gnome.shell disable-user-extensions false).";
  line["installed"] = true;
  line["entry"] = copy.entry;
  line["enabled"] = !enabledBy.empty();
  line["loginNeeded"] = loginNeeded;
  line["message"] = message;
  return lineOf(std::move(line));
}

}  // namespace sightcheck
