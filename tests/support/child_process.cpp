// Child processes with pipes for stdin, stdout and stderr, and deadlines on everything.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

std::vector<std::string> environmentFor(const ChildOptions& options) {
  std::vector<std::string> entries;
  if (!options.replaceEnvironment) {
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      if (!options.env.count(entry.substr(0, entry.find('=')))) entries.push_back(entry);
    }
  }
  for (const auto& [key, value] : options.env)
    if (!value.empty()) entries.push_back(key + "=" + value);
  return entries;
}

// The child's standard input: in[0] for the child, in[1] for the test (-1 when there is none).
bool openInput(const ChildOptions& options, int in[2]) {
  if (options.inputKind == ChildInput::emptyFile) {
    char path[] = "/tmp/child-input-XXXXXX";
    in[0] = mkostemp(path, O_CLOEXEC);
    if (in[0] < 0) return false;
    unlink(path);
    in[1] = -1;
    return true;
  }
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (options.nonBlockingInput) fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
  if (options.inputKind == ChildInput::pipeClosedBeforeStart) closeFd(in[1]);
  return true;
}

}  // namespace

RunningChild startChild(const std::string& program, const ChildOptions& options) {
  signal(SIGPIPE, SIG_IGN);
  RunningChild child;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (!openInput(options, in) || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) close(fd);
    return child;
  }
  if (options.stdoutPipeSize > 0) fcntl(out[0], F_SETPIPE_SZ, options.stdoutPipeSize);

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envStore = environmentFor(options);
  std::vector<char*> argv, envp;
  for (auto& a : argStore) argv.push_back(a.data());
  for (auto& e : envStore) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    if (options.defaultSignals) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    for (int fd : {in[1], out[0], err[0]})
      if (fd >= 0) close(fd);
    return child;
  }
  child.pid = pid;
  child.stdinFd = in[1];
  child.stdoutFd = out[0];
  child.stderrFd = err[0];
  return child;
}

bool readLine(RunningChild& child, std::chrono::milliseconds timeout, std::string* line) {
  auto deadline = Clock::now() + timeout;
  line->clear();
  for (;;) {
    pollfd p{child.stdoutFd, POLLIN, 0};
    int r = poll(&p, 1, msLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char c;
    if (read(child.stdoutFd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

ChildResult finishChild(RunningChild& child, std::chrono::milliseconds timeout) {
  ChildResult result;
  auto deadline = Clock::now() + timeout;
  closeFd(child.stdinFd);
  // Drain both pipes until the child closes them or the deadline passes.
  while (child.stdoutFd >= 0 || child.stderrFd >= 0) {
    pollfd p[2] = {{child.stdoutFd, POLLIN, 0}, {child.stderrFd, POLLIN, 0}};
    int r = poll(p, 2, msLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (!p[i].revents) continue;
      int& fd = i == 0 ? child.stdoutFd : child.stderrFd;
      char buf[65536];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0)
        closeFd(fd);
      else
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
    }
  }
  int status = 0;
  rusage usage{};
  bool reaped = false;
  while (child.pid > 0) {
    pid_t r = wait4(child.pid, &status, WNOHANG, &usage);
    if (r == child.pid) {
      reaped = true;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (Clock::now() >= deadline) {
      result.timedOut = true;
      kill(child.pid, SIGKILL);
      reaped = wait4(child.pid, &status, 0, &usage) == child.pid;
      break;
    }
    usleep(1000);
  }
  if (reaped && WIFEXITED(status) && !result.timedOut) result.exitStatus = WEXITSTATUS(status);
  if (reaped && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.maxRssKib = usage.ru_maxrss;
  closeFd(child.stdoutFd);
  closeFd(child.stderrFd);
  child.pid = -1;
  return result;
}

ChildResult runChild(const std::string& program, const ChildOptions& options) {
  RunningChild child = startChild(program, options);
  if (child.pid < 0) return {};
  if (!options.input.empty() && child.stdinFd >= 0) {
    // Non-blocking, so that a child that stops reading cannot hold the test past its deadline.
    std::size_t done = 0;
    int flags = fcntl(child.stdinFd, F_GETFL);
    fcntl(child.stdinFd, F_SETFL, flags | O_NONBLOCK);
    while (done < options.input.size()) {
      ssize_t n = write(child.stdinFd, options.input.data() + done, options.input.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (errno == EAGAIN) {
        pollfd p{child.stdinFd, POLLOUT, 0};
        poll(&p, 1, 100);
      } else {
        break;
      }
    }
  }
  if (!options.closeInput) usleep(static_cast<useconds_t>(options.timeout.count()) * 1000);
  return finishChild(child, options.timeout);
}

void killChild(RunningChild& child) {
  if (child.pid > 0) {
    if (stillRunning(child)) kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
  }
  closeFd(child.stdinFd);
  closeFd(child.stdoutFd);
  closeFd(child.stderrFd);
  child.pid = -1;
}

bool stillRunning(const RunningChild& child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return -1;
  std::size_t afterName = text.rfind(')');
  if (afterName == std::string::npos) return -1;
  std::istringstream fields(text.substr(afterName + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields 3..13 come before utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) fields >> field;
  fields >> utime >> stime;
  return utime + stime;
}

long statusKib(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

std::string toolPath(const std::string& name) { return std::string(TOOLS_DIR) + "/" + name; }

}  // namespace testsupport
