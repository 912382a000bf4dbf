// The macOS backend's start-up: closed standard descriptors get /dev/null; release builds also
// send standard error there; the window-server session is asked once, after that. Each case runs
// in a child, since start-up happens once a process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>

#include "platform/macos/connection.h"
#include "platform/macos/window_server_session.h"

namespace {

// The session as the test sets it, and what the backend's question found when it was asked.
bool sessionAnswer = true;
int sessionAsks = 0;
bool stdinFilledWhenAsked = false;
bool stderrNullWhenAsked = false;

bool isDevNull(int fd);

}  // namespace

// Stands in for CoreGraphics: counts the questions and notes the descriptors at the first one.
bool platform::macos::windowServerSessionExists() {
  if (sessionAsks++ == 0) {
    stdinFilledWhenAsked = isDevNull(STDIN_FILENO);
    stderrNullWhenAsked = isDevNull(STDERR_FILENO);
  }
  return sessionAnswer;
}

namespace {

bool isDevNull(int fd) {
  struct stat at {
  }, null{};
  return fstat(fd, &at) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(at.st_mode) &&
         at.st_rdev == null.st_rdev;
}

bool isOpenForWriting(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

// Runs body in a forked child and returns its exit status (0 when every check in it held).
int inChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

#if defined(PLATFORM_QUIET_STDERR)
constexpr bool kQuiet = true;
#else
constexpr bool kQuiet = false;
#endif

TEST(BackendEntry, FillsClosedStandardDescriptorsWithDevNull) {
  for (int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    int status = inChild([closed] {
      close(closed);
      platform::macos::enterBackend();
      if (!isDevNull(closed)) return 1;
      if (closed == STDIN_FILENO && read(STDIN_FILENO, nullptr, 0) != 0) return 2;
      if (closed != STDIN_FILENO && !isOpenForWriting(closed)) return 3;
      // A file opened afterwards must not take a standard number.
      int next = open("/dev/null", O_RDONLY);
      return next > STDERR_FILENO ? 0 : 4;
    });
    EXPECT_EQ(status, 0) << "descriptor " << closed;
  }
}

TEST(BackendEntry, LeavesOpenInputAndOutputAlone) {
  int status = inChild([] {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return 1;
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    platform::macos::enterBackend();
    platform::macos::enterBackend();  // only the first call acts
    if (isDevNull(STDIN_FILENO) || isDevNull(STDOUT_FILENO)) return 2;
    return isDevNull(STDERR_FILENO) == kQuiet ? 0 : 3;
  });
  EXPECT_EQ(status, 0) << (kQuiet ? "release: stderr must be /dev/null" : "debug: stderr kept");
}

TEST(BackendEntry, AnswersWhatTheSessionSaysAskingOnce) {
  for (bool present : {true, false}) {
    int status = inChild([present] {
      sessionAnswer = present;
      if (platform::macos::hasWindowServer() != present) return 1;
      // Later answers keep the first, whatever the session says by then.
      sessionAnswer = !present;
      for (int i = 0; i < 3; ++i)
        if (platform::macos::hasWindowServer() != present) return 2;
      return sessionAsks == 1 ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << (present ? "in a session" : "outside a session");
  }
}

TEST(BackendEntry, AsksTheSessionOnlyAfterTheDescriptorsAreInOrder) {
  int status = inChild([] {
    int err[2];
    if (pipe(err)) return 1;
    dup2(err[1], STDERR_FILENO);
    close(STDIN_FILENO);  // after the pipe, which would take its number
    platform::macos::hasWindowServer();
    if (sessionAsks != 1) return 2;
    if (!stdinFilledWhenAsked) return 3;
    // Whatever the question may log goes where the build sends standard error.
    return stderrNullWhenAsked == kQuiet ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
}

TEST(BackendEntry, FoundationOnlyEntriesNeverAskTheSession) {
  int status = inChild([] {
    for (int i = 0; i < 3; ++i) platform::macos::enterBackend();
    return sessionAsks == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
