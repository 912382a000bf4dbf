// The session: Xvfb first, then a wineserver that outlives each program, then the prefix.
#include "wine_session.h"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "tests/support/xvfb_server.h"

namespace windowstest {

namespace {

using namespace std::chrono_literals;

testsupport::XvfbServer display;
std::string scratch;  // holds the prefix
testsupport::RunningChild server;
testsupport::RunningChild keeper;

std::string fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string wine64() { return fromEnvironment("WINE64"); }

// wine64 sits beside the wineserver that matches it.
std::string wineserver() {
  std::filesystem::path beside = std::filesystem::path(wine64()).parent_path() / "wineserver";
  return std::filesystem::exists(beside) ? beside.string() : "wineserver";
}

testsupport::ChildOptions sessionOptions(std::vector<std::string> args) {
  testsupport::ChildOptions options;
  options.args = std::move(args);
  // No Mono or Gecko installer dialogs in a new prefix, and none of Wine's own messages.
  options.env = {{"WINEPREFIX", scratch + "/prefix"},
                 {"DISPLAY", display.display},
                 {"WINEDEBUG", "-all"},
                 {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
  return options;
}

}  // namespace

bool openWineSession(std::string* why) {
  if (wine64().empty() || fromEnvironment("WINDOWS_TOOLS_DIR").empty()) {
    *why = "WINE64 and WINDOWS_TOOLS_DIR must be set (ctest sets them)";
    return false;
  }
  display = testsupport::startXvfb();
  if (display.display.empty()) {
    *why = "Xvfb did not start";
    return false;
  }
  char pattern[] = "/tmp/desktop-probes-wine.XXXXXX";
  if (!mkdtemp(pattern)) {
    *why = "no scratch directory";
    return false;
  }
  scratch = pattern;
  server = testsupport::startChild(wineserver(), sessionOptions({"-f", "-p"}));
  testsupport::ChildOptions boot = sessionOptions({"wineboot", "-i"});
  boot.timeout = 120s;
  testsupport::ChildResult booted = testsupport::runChild(wine64(), boot);
  if (booted.exitStatus != 0) {
    *why = "wineboot -i failed: " + booted.err;
    return false;
  }
  keeper = startUnderWine("desktop_client", {"keep"});
  std::string line;
  if (!testsupport::readLine(keeper, 60s, &line) || line != "ready") {
    *why = "desktop_client keep did not start: " + line;
    return false;
  }
  return true;
}

void closeWineSession() {
  if (keeper.pid > 0) testsupport::finishChild(keeper, 10s);
  if (!scratch.empty()) {
    testsupport::ChildOptions kill = sessionOptions({"-k"});
    kill.timeout = 30s;
    testsupport::runChild(wineserver(), kill);
  }
  if (server.pid > 0) testsupport::finishChild(server, 10s);
  if (!scratch.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  }
  testsupport::stopXvfb(display);
}

std::string wine64Program() { return wine64(); }

std::string windowsProgram(const std::string& name) {
  return fromEnvironment("WINDOWS_TOOLS_DIR") + "/" + name + ".exe";
}

std::string windowsPathOf(const std::string& name) {
  std::string path = "Z:" + windowsProgram(name);
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

testsupport::ChildOptions wineOptions(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> all{windowsProgram(program)};
  all.insert(all.end(), args.begin(), args.end());
  return sessionOptions(std::move(all));
}

testsupport::RunningChild startUnderWine(const std::string& program,
                                         const std::vector<std::string>& args) {
  return testsupport::startChild(wine64(), wineOptions(program, args));
}

}  // namespace windowstest
