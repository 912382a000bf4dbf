// Drives a desktop harness script and reads the environment file it writes.
#include "tests/support/desktop_session.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testsupport {

namespace {

using namespace std::chrono_literals;

std::map<std::string, std::string> readEnvFile(const std::string& path) {
  std::map<std::string, std::string> env;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos)
      env[line.substr(0, eq)] = line.substr(eq + 1);
  return env;
}

ChildOptions command(const DesktopSession& session, const std::string& action,
                     const std::vector<std::string>& argv, ChildOptions options = {}) {
  options.args = {action, session.stateDir};
  options.args.insert(options.args.end(), argv.begin(), argv.end());
  return options;
}

std::string withoutLineFeeds(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::string desktopGeneration(const std::string& hostGeneration) {
  const char* value = std::getenv("DESKTOP_GENERATION");
  return value && *value ? value : hostGeneration;
}

std::string sessionToolPath(const std::string& name) {
  const char* dir = std::getenv("DESKTOP_TOOLS_DIR");
  return dir && *dir ? std::string(dir) + "/" + name : toolPath(name);
}

DesktopSession startDesktopSession(const std::string& script, const std::string& generation,
                                   const std::string& stateDir,
                                   const std::vector<std::string>& extraArgs) {
  DesktopSession session{script, stateDir, {}, false};
  ChildOptions options;
  options.args = {"start", generation, stateDir};
  options.args.insert(options.args.end(), extraArgs.begin(), extraArgs.end());
  options.timeout = 600s;
  session.started = runChild(script, options).exitStatus == 0;
  if (session.started) session.env = readEnvFile(stateDir + "/env");
  return session;
}

void sessionAction(const DesktopSession& session, const std::string& action) {
  ChildOptions options = command(session, action, {});
  options.timeout = 60s;
  runChild(session.script, options);
}

void stopDesktopSession(DesktopSession& session) {
  sessionAction(session, "stop");
  session.started = false;
}

ChildOptions inSession(const DesktopSession& session, const std::vector<std::string>& argv,
                       ChildOptions options) {
  return command(session, "run", argv, std::move(options));
}

ChildResult runInSession(const DesktopSession& session, const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout) {
  ChildOptions options;
  options.timeout = timeout;
  return runChild(session.script, inSession(session, argv, options));
}

RunningChild startInSession(const DesktopSession& session, const std::vector<std::string>& argv) {
  return startChild(session.script, inSession(session, argv));
}

std::string spawnInSession(const DesktopSession& session, const std::vector<std::string>& argv) {
  return withoutLineFeeds(runChild(session.script, command(session, "spawn", argv)).out);
}

std::string hostPath(const DesktopSession& session, const std::string& insidePath) {
  // Each harness names its root after itself: gnome_session writes GNOME_ROOT.
  std::string key = std::filesystem::path(session.script).filename().string();
  key = key.substr(0, key.find('_'));
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto root = session.env.find(key + "_ROOT");
  if (root == session.env.end() || root->second == "/") return insidePath;
  return root->second + insidePath;
}

std::string copyIntoSession(const DesktopSession& session, const std::string& from,
                            const std::string& insidePath) {
  const std::string host = hostPath(session, insidePath);
  std::filesystem::copy_file(from, host, std::filesystem::copy_options::overwrite_existing);
  chmod(host.c_str(), 0755);
  return insidePath;
}

ToolsInside copyToolsIntoSession(const DesktopSession& session, const std::string& insideDir) {
  return {copyIntoSession(session, sessionToolPath("activeprobe"), insideDir + "/activeprobe"),
          copyIntoSession(session, sessionToolPath("grabsentry"), insideDir + "/grabsentry"),
          copyIntoSession(session, sessionToolPath("sightcheck"), insideDir + "/sightcheck")};
}

}  // namespace testsupport
