// Running a built tool as a child process with pipes, the way a host application does.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// What the child's standard input is when it starts.
enum class ChildInput {
  openPipe,               // a pipe the test writes to and closes
  pipeClosedBeforeStart,  // a pipe whose write end is already closed
  emptyFile,              // a regular file with nothing in it
};

struct ChildOptions {
  std::vector<std::string> args;
  // Variables set for the child; an empty value leaves the variable out.
  std::map<std::string, std::string> env;
  // true: env is the child's whole environment; false: this process's, with env applied.
  bool replaceEnvironment = false;
  // true: every signal at its default disposition and none blocked, as a fresh host leaves them
  // (SIGPIPE is then fatal unless the tool guards itself); false: the child inherits this
  // process's, where the launcher ignores SIGPIPE.
  bool defaultSignals = false;
  ChildInput inputKind = ChildInput::openPipe;
  bool nonBlockingInput = false;  // the child's end of its input pipe has O_NONBLOCK
  int stdoutPipeSize = 0;         // 0 keeps the system's default
  // For runChild only:
  std::string input;       // written to standard input, which is then closed
  bool closeInput = true;  // false: standard input stays open until the timeout
  std::chrono::milliseconds timeout{10000};
};

struct ChildResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // the exit code, or -1 when killed by a signal or timed out
  int signal = 0;       // the signal that ended it, if one did
  bool timedOut = false;
  long maxRssKib = 0;  // ru_maxrss of the reaped child
};

// A started child whose pipes the test drives itself; the descriptors are -1 once closed.
struct RunningChild {
  pid_t pid = -1;
  int stdinFd = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
};

// Starts program with pipes on its standard streams (standard input as options.inputKind says);
// pid is -1 when it could not be started. Writing to a child that has gone never ends the test:
// SIGPIPE is ignored here.
RunningChild startChild(const std::string& program, const ChildOptions& options = {});

// One line of standard output without its line feed; false at the timeout or at end of output
// before a line feed (line then holds what came).
bool readLine(RunningChild& child, std::chrono::milliseconds timeout, std::string* line);

// Closes standard input, collects both outputs until the child closes them and reaps it; past the
// timeout it is killed (SIGKILL) and timedOut set.
ChildResult finishChild(RunningChild& child, std::chrono::milliseconds timeout);

// startChild, options.input written, then finishChild.
ChildResult runChild(const std::string& program, const ChildOptions& options = {});

// Kills (SIGKILL) a child still running, reaps it and closes its pipes; for cleanup paths.
void killChild(RunningChild& child);

// Whether it has not ended yet; does not reap, so finishChild still gets its status.
bool stillRunning(const RunningChild& child);

// CPU time it has used so far, user and system, in clock ticks; -1 when unreadable.
long cpuTicks(pid_t pid);

// A field of /proc/<pid>/status in KiB (VmHWM, VmRSS); -1 when unreadable.
long statusKib(pid_t pid, const char* field);

// The path of a built program, from the build tree the tests run in.
std::string toolPath(const std::string& name);

}  // namespace testsupport
