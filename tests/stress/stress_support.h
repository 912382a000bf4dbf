// What the stress cases share: tools started the way a host starts them, servers restarted on the
// same display, memory figures from /proc, and the figures each case prints.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/xvfb_server.h"

namespace stress {

struct Process {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts program with pipes on its standard streams, every signal at its default disposition and
// unblocked (as a fresh host would leave them: a SIGPIPE is fatal unless the tool guards itself),
// and this process's environment with overrides applied; an empty value removes a variable.
Process spawn(const std::string& program, const std::vector<std::string>& args = {},
              const std::map<std::string, std::string>& env = {});

struct Outcome {
  std::string out;
  std::string err;
  int exitCode = -1;  // -1 when it did not exit by itself
  int signal = 0;     // the signal that ended it, if one did
  bool timedOut = false;
  long maxRssKib = 0;  // peak resident set of the reaped child
};

// Closes its standard input, collects both outputs until they close and reaps it (SIGKILL at the
// timeout).
Outcome finish(Process& p, std::chrono::milliseconds timeout);

Outcome run(const std::string& program, const std::map<std::string, std::string>& env,
            std::chrono::milliseconds timeout = std::chrono::seconds(20));

// One line of standard output without its line feed; false at the timeout or end of output.
bool readLine(Process& p, std::chrono::milliseconds timeout, std::string* line);

// Kills (SIGKILL) and reaps, closing the pipes; for cleanup paths.
void kill(Process& p);

// A field of /proc/<pid>/status in KiB (VmHWM, VmRSS); -1 when unreadable.
long statusKib(pid_t pid, const char* field);


// A built program of this tree.
std::string tool(const std::string& name);

// A count from the environment (so bench/soak can run the long versions), else the short one.
long scaled(const char* variable, long shortValue);

// Prints one case's figures on a line of its own, as "figures <case>: name=value ...", and keeps
// them in the test's XML report.
void reportFigures(const std::string& caseName,
                   const std::vector<std::pair<std::string, long long>>& figures);

}  // namespace stress
