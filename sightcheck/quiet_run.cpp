// posix_spawnp with standard input and error on /dev/null and output on a pipe, read with poll.
#include "quiet_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/monotonic_clock.h"

extern char** environ;

namespace sightcheck {

std::optional<std::string> runQuietly(const std::vector<std::string>& argv, int timeoutMs) {
  using platform::posix::kNsPerMs;
  using platform::posix::monotonicNowNs;
  if (argv.empty()) return std::nullopt;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return std::nullopt;
  }
  const std::int64_t deadline = monotonicNowNs() + timeoutMs * kNsPerMs;
  std::string text;
  bool ended = false;
  while (!ended) {
    const std::int64_t left = (deadline - monotonicNowNs()) / kNsPerMs;
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0 && text.size() < (1 << 20)) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      ended = true;
    }
  }
  close(out[0]);
  // Its output closed, it still has until the deadline to exit.
  int status = 0;
  pid_t reaped = 0;
  while (ended && (reaped = waitpid(pid, &status, WNOHANG)) == 0 && monotonicNowNs() < deadline)
    usleep(2000);
  if (reaped != pid) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace sightcheck
