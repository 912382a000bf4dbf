// Running a built tool as a child process with pipes, the way a host application does.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // the exit code, or -1 when killed by a signal or timed out
  bool timedOut = false;
};

struct ChildOptions {
  std::vector<std::string> args;
  // Replaces the environment when not empty; an entry with an empty value is left out.
  std::map<std::string, std::string> env;
  std::string input;       // written to standard input, which is then closed
  bool closeInput = true;  // false: standard input stays open until the timeout
  std::chrono::milliseconds timeout{10000};
};

// Runs program to completion (or the timeout, then SIGKILL) and collects its output.
ChildResult runChild(const std::string& program, const ChildOptions& options);

// A started child whose pipes the test drives itself.
struct RunningChild {
  pid_t pid = -1;
  int stdinFd = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
};

RunningChild startChild(const std::string& program, const ChildOptions& options);

// Reads standard output until a line feed or the timeout; returns the line without it, or ""
// and sets timedOut.
std::string readLine(RunningChild& child, std::chrono::milliseconds timeout, bool* timedOut);

// Closes stdin, waits up to timeout for the exit, collects what stderr held.
ChildResult finishChild(RunningChild& child, std::chrono::milliseconds timeout);

// The path of a built tool, from the build tree the tests run in.
std::string toolPath(const std::string& name);

}  // namespace testsupport
