// Child processes with pipes for stdin, stdout and stderr, and deadlines on everything.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Waits for the child until the deadline; kills it past that.
int reap(pid_t pid, Clock::time_point deadline, bool* timedOut) {
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      *timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RunningChild startChild(const std::string& program, const ChildOptions& options) {
  RunningChild child;
  int in[2], outp[2], errp[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(outp, O_CLOEXEC) || pipe2(errp, O_CLOEXEC)) return child;

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  for (const auto& [k, v] : options.env)
    if (!v.empty()) envStore.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(outp[1], 1);
    dup2(errp[1], 2);
    char** env = options.env.empty() ? environ : envp.data();
    execve(program.c_str(), argv.data(), env);
    _exit(127);
  }
  close(in[0]);
  close(outp[1]);
  close(errp[1]);
  child.pid = pid;
  child.stdinFd = in[1];
  child.stdoutFd = outp[0];
  child.stderrFd = errp[0];
  signal(SIGPIPE, SIG_IGN);
  return child;
}

std::string readLine(RunningChild& child, std::chrono::milliseconds timeout, bool* timedOut) {
  auto deadline = Clock::now() + timeout;
  std::string line;
  *timedOut = false;
  for (;;) {
    pollfd p{child.stdoutFd, POLLIN, 0};
    int r = poll(&p, 1, msLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      *timedOut = true;
      return "";
    }
    char c;
    ssize_t n = read(child.stdoutFd, &c, 1);
    if (n <= 0) {
      *timedOut = true;  // closed before a whole line came
      return "";
    }
    if (c == '\n') return line;
    line += c;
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
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0)
        closeFd(fd);
      else
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
    }
  }
  result.exitStatus = reap(child.pid, deadline, &result.timedOut);
  closeFd(child.stdoutFd);
  closeFd(child.stderrFd);
  child.pid = -1;
  return result;
}

ChildResult runChild(const std::string& program, const ChildOptions& options) {
  RunningChild child = startChild(program, options);
  if (child.pid < 0) return {};
  if (!options.input.empty()) {
    // Written from a second child-free loop so a large input cannot block against full output.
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

std::string toolPath(const std::string& name) { return std::string(TOOLS_DIR) + "/" + name; }

}  // namespace testsupport
