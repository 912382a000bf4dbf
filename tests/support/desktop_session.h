// A headless desktop session for a GoogleTest suite: a harness of tests/desktops/ (start, run,
// spawn, stop; desktop_session.sh) driven from C++. One session serves a whole suite: start it in
// SetUpTestSuite.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testsupport {

struct DesktopSession {
  std::string script;  // tests/desktops/<desktop>/<desktop>_session
  std::string stateDir;
  // STATE_DIR/env: the session's environment, paths as seen inside its root, which the script
  // names under <DESKTOP>_ROOT ("/" or the chroot).
  std::map<std::string, std::string> env;
  bool started = false;
};

// The generation ctest runs the suite on (DESKTOP_GENERATION), the host's when unset.
std::string desktopGeneration(const std::string& hostGeneration);

// A built tool for the session: from DESKTOP_TOOLS_DIR when set (the released tools, for a chroot
// that lacks the sanitizers' runtimes), else the test build's.
std::string sessionToolPath(const std::string& name);

// `SCRIPT start GENERATION STATE_DIR EXTRA...`, waiting for the desktop to answer (a first chroot
// build takes minutes); started is false when it did not come up. Needs root.
DesktopSession startDesktopSession(const std::string& script, const std::string& generation,
                                   const std::string& stateDir,
                                   const std::vector<std::string>& extraArgs = {});

// Another command of the script on the session (GNOME's stop-shell).
void sessionAction(const DesktopSession& session, const std::string& action);

// Ends everything the session started and lets go of its mounts.
void stopDesktopSession(DesktopSession& session);

// Runs argv as the session's user inside its root, with its environment; the child is the command
// itself (same pid and pipes), so startChild/readLine/finishChild work on it as on any tool.
ChildOptions inSession(const DesktopSession& session, const std::vector<std::string>& argv,
                       ChildOptions options = {});
ChildResult runInSession(const DesktopSession& session, const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
RunningChild startInSession(const DesktopSession& session, const std::vector<std::string>& argv);

// Starts an application in the session, detached; its pid ("" when it did not start).
std::string spawnInSession(const DesktopSession& session, const std::vector<std::string>& argv);

// A path inside the session's root as seen from this host.
std::string hostPath(const DesktopSession& session, const std::string& insidePath);

// Copies a file of the build tree to insidePath, executable; returns insidePath.
std::string copyIntoSession(const DesktopSession& session, const std::string& from,
                            const std::string& insidePath);

// The tools for the session's generation (sessionToolPath), copied into a folder inside it.
struct ToolsInside {
  std::string probe, sentry, sightcheck;
};
ToolsInside copyToolsIntoSession(const DesktopSession& session, const std::string& insideDir);

}  // namespace testsupport
