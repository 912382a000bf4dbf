// Processes, servers and figures for the stress cases.
#include "stress_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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

namespace stress {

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

}  // namespace

Process spawn(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env) {
  // Writing to a child that has gone must not end the test itself.
  signal(SIGPIPE, SIG_IGN);
  Process p;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return p;

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) envStore.push_back(entry);
  }
  for (const auto& [key, value] : env)
    if (!value.empty()) envStore.push_back(key + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& a : argStore) argv.push_back(a.data());
  for (auto& e : envStore) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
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
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return p;
  }
  p.pid = pid;
  p.in = in[1];
  p.out = out[0];
  p.err = err[0];
  return p;
}

Outcome finish(Process& p, std::chrono::milliseconds timeout) {
  Outcome o;
  auto deadline = Clock::now() + timeout;
  closeFd(p.in);
  while (p.out >= 0 || p.err >= 0) {
    pollfd fds[2] = {{p.out, POLLIN, 0}, {p.err, POLLIN, 0}};
    int r = poll(fds, 2, msLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      int& fd = i == 0 ? p.out : p.err;
      char buf[65536];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0)
        closeFd(fd);
      else
        (i == 0 ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
    }
  }
  int status = 0;
  rusage usage{};
  for (;;) {
    pid_t r = wait4(p.pid, &status, WNOHANG, &usage);
    if (r == p.pid) break;
    if (r < 0 && errno != EINTR) break;
    if (Clock::now() >= deadline) {
      o.timedOut = true;
      ::kill(p.pid, SIGKILL);
      wait4(p.pid, &status, 0, &usage);
      break;
    }
    usleep(1000);
  }
  if (WIFEXITED(status) && !o.timedOut) o.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  o.maxRssKib = usage.ru_maxrss;
  closeFd(p.out);
  closeFd(p.err);
  p.pid = -1;
  return o;
}

Outcome run(const std::string& program, const std::map<std::string, std::string>& env,
            std::chrono::milliseconds timeout) {
  Process p = spawn(program, {}, env);
  if (p.pid < 0) return {};
  return finish(p, timeout);
}

bool readLine(Process& p, std::chrono::milliseconds timeout, std::string* line) {
  auto deadline = Clock::now() + timeout;
  line->clear();
  for (;;) {
    pollfd fd{p.out, POLLIN, 0};
    int r = poll(&fd, 1, msLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char c;
    if (read(p.out, &c, 1) != 1) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

void kill(Process& p) {
  if (p.pid > 0) {
    ::kill(p.pid, SIGKILL);
    waitpid(p.pid, nullptr, 0);
  }
  closeFd(p.in);
  closeFd(p.out);
  closeFd(p.err);
  p.pid = -1;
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

std::string tool(const std::string& name) { return std::string(STRESS_TOOLS_DIR) + "/" + name; }

long scaled(const char* variable, long shortValue) {
  const char* text = std::getenv(variable);
  if (!text || !*text) return shortValue;
  long value = std::strtol(text, nullptr, 10);
  return value > 0 ? value : shortValue;
}

void reportFigures(const std::string& caseName,
                   const std::vector<std::pair<std::string, long long>>& figures) {
  std::ostringstream line;
  line << "figures " << caseName << ":";
  for (const auto& [name, value] : figures) {
    line << " " << name << "=" << value;
    testing::Test::RecordProperty(name, std::to_string(value));
  }
  std::printf("%s\n", line.str().c_str());
  std::fflush(stdout);
}

}  // namespace stress
