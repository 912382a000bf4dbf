// Drives tests/desktops/gnome/gnome_session and reads the environment file it writes.
#include "tests/support/gnome_session.h"

#include <fstream>

namespace testsupport {

namespace {

constexpr std::chrono::milliseconds kStartTimeout{600000};  // a first chroot build takes minutes

std::map<std::string, std::string> readEnvFile(const std::string& path) {
  std::map<std::string, std::string> env;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return env;
}

void runAction(const char* action, const std::string& stateDir) {
  ChildOptions options;
  options.args = {action, stateDir};
  options.timeout = std::chrono::milliseconds{60000};
  runChild(GNOME_SESSION_SCRIPT, options);
}

}  // namespace

std::string gnomeSessionScript() { return GNOME_SESSION_SCRIPT; }

GnomeSession startGnomeSession(const std::string& generation, const std::string& stateDir,
                               const std::vector<std::string>& extensionUuids) {
  GnomeSession session;
  session.stateDir = stateDir;
  ChildOptions options;
  options.args = {"start", generation, stateDir, GNOME_EXTENSIONS_DIR};
  options.args.insert(options.args.end(), extensionUuids.begin(), extensionUuids.end());
  options.timeout = kStartTimeout;
  ChildResult result = runChild(gnomeSessionScript(), options);
  session.started = result.exitStatus == 0;
  if (session.started) session.env = readEnvFile(stateDir + "/env");
  return session;
}

ChildOptions inGnomeSession(const GnomeSession& session, const std::vector<std::string>& argv,
                            ChildOptions options) {
  options.args = {"run", session.stateDir};
  options.args.insert(options.args.end(), argv.begin(), argv.end());
  return options;
}

std::string hostPath(const GnomeSession& session, const std::string& insidePath) {
  auto root = session.env.find("GNOME_ROOT");
  if (root == session.env.end() || root->second == "/") return insidePath;
  return root->second + insidePath;
}

void stopGnomeShellOnly(const GnomeSession& session) { runAction("stop-shell", session.stateDir); }

void stopGnomeSession(GnomeSession& session) {
  runAction("stop", session.stateDir);
  session.started = false;
}

}  // namespace testsupport
