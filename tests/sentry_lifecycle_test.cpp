// grabsentry's process life with real pipes, over the scripted desktop (grabsentry_fake).
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testsupport::RunningChild;

constexpr char kStart[] = "{\"drag\":true}";

enum class Input { openPipe, pipeClosedBeforeStart, emptyFile };

struct SpawnOptions {
  std::string script;
  std::vector<std::string> args;
  Input input = Input::openPipe;
  bool nonBlockingInput = false;
  int stdoutPipeSize = 0;  // 0 keeps the system's default
};

// Starts grabsentry_fake the way a host would, with the input and output shaped before the start.
RunningChild spawnSentry(const SpawnOptions& o) {
  RunningChild child;
  int in[2] = {-1, -1};
  int out[2];
  int err[2];
  if (o.input == Input::emptyFile) {
    char path[] = "/tmp/sentry-empty-XXXXXX";
    in[0] = mkstemp(path);
    unlink(path);
  } else if (pipe2(in, O_CLOEXEC) != 0) {
    return child;
  }
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return child;
  if (o.nonBlockingInput) fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
  if (o.stdoutPipeSize > 0) fcntl(out[0], F_SETPIPE_SZ, o.stdoutPipeSize);
  if (o.input == Input::pipeClosedBeforeStart) {
    close(in[1]);
    in[1] = -1;
  }

  std::string program = testsupport::toolPath("grabsentry_fake");
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), o.args.begin(), o.args.end());
  std::vector<std::string> envStore{"GRABSENTRY_SCRIPT=" + o.script};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("GRABSENTRY_SCRIPT=", 0) != 0) envStore.emplace_back(*e);
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (auto& a : argStore) argv.push_back(a.data());
  for (auto& e : envStore) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  child.pid = pid;
  child.stdinFd = in[1];
  child.stdoutFd = out[0];
  child.stderrFd = err[0];
  return child;
}

// The exit status once the child ended within the timeout; nullopt while it still runs.
std::optional<int> waitExit(const RunningChild& child, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(child.pid, &status, WNOHANG) == child.pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

bool stillRunning(const RunningChild& child) { return !waitExit(child, 0ms).has_value(); }

void killChild(RunningChild& child) {
  if (child.pid > 0 && stillRunning(child)) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
  }
  for (int fd : {child.stdinFd, child.stdoutFd, child.stderrFd})
    if (fd >= 0) close(fd);
  child = RunningChild{};
}

// CPU time the child has used so far, user and system, in clock ticks.
long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  std::size_t afterName = text.rfind(')');
  if (afterName == std::string::npos) return -1;
  std::istringstream fields(text.substr(afterName + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // Fields 3..13 come before utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) fields >> field;
  fields >> utime >> stime;
  return utime + stime;
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string everyByteValue(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

// ---- End of input, in every shape a host can give it ----

struct EndCase {
  const char* name;
  const char* script;
  Input input;
  std::string bytes;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndOfInput : public testing::TestWithParam<EndCase> {};

TEST_P(EndOfInput, EndsTheProcessWithStatusZeroAndNoOutput) {
  const EndCase& c = GetParam();
  SpawnOptions o;
  o.script = c.script;
  o.input = c.input;
  RunningChild child = spawnSentry(o);
  ASSERT_GT(child.pid, 0);
  if (child.stdinFd >= 0) writeAll(child.stdinFd, c.bytes);
  testsupport::ChildResult r = testsupport::finishChild(child, 10s);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// A tick an hour away: only the standard-input watch can end these runs in time.
constexpr char kNoTick[] = "tick=3600";
// Ticking fast with the button held and the count still: ticks run but have nothing to report.
constexpr char kBusyTicks[] = "tick=0.001 buttons=1 counts=7";

INSTANTIATE_TEST_SUITE_P(
    Shapes, EndOfInput,
    testing::Values(EndCase{"EmptyPipe", kNoTick, Input::openPipe, ""},
                    EndCase{"PipeClosedBeforeStart", kNoTick, Input::pipeClosedBeforeStart, ""},
                    EndCase{"EmptyFile", kNoTick, Input::emptyFile, ""},
                    EndCase{"LinesThenEnd", kNoTick, Input::openPipe, "hello\nworld\n\n"},
                    EndCase{"EveryByteValueInBulk", kNoTick, Input::openPipe,
                            everyByteValue(4 << 20)},
                    EndCase{"BytesWhileTicking", kBusyTicks, Input::openPipe,
                            everyByteValue(1 << 20)}),
    [](const testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

// ---- End of input while a drag is reported; arguments change nothing ----

class EndDuringDrag : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(EndDuringDrag, LastLineIsTheStartLine) {
  // Held from the first tick; the count moves on the second reading: a drag at once.
  SpawnOptions o;
  o.script = "tick=0.01 buttons=1 counts=0,0,1";
  o.args = GetParam();
  RunningChild child = spawnSentry(o);
  ASSERT_GT(child.pid, 0);
  bool timedOut = false;
  EXPECT_EQ(testsupport::readLine(child, 10s, &timedOut), kStart);
  ASSERT_FALSE(timedOut);
  std::this_thread::sleep_for(100ms);  // more ticks, all with the drag already reported
  EXPECT_TRUE(stillRunning(child));
  testsupport::ChildResult r = testsupport::finishChild(child, 10s);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, EndDuringDrag,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--help", "-v", "two words",
                                                                  "\xff\xfe"}));

// ---- A host's standard input that is non-blocking ----

TEST(NonBlockingInput, NothingYetIsNotTheEnd) {
  SpawnOptions o;
  o.script = kNoTick;
  o.nonBlockingInput = true;
  RunningChild child = spawnSentry(o);
  ASSERT_GT(child.pid, 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(stillRunning(child)) << "EAGAIN was taken for end of input";
  long cpuBefore = cpuTicks(child.pid);
  writeAll(child.stdinFd, "some bytes");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(stillRunning(child));
  // A retry loop without a wait would burn the whole half second.
  EXPECT_LT(cpuTicks(child.pid) - cpuBefore, sysconf(_SC_CLK_TCK) / 4) << "spinning on EAGAIN";
  testsupport::ChildResult r = testsupport::finishChild(child, 10s);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// ---- A host that stopped reading standard output ----

TEST(HostStopsReading, EndOfInputStillEndsTheProcess) {
  // A drag starts and ends on every tick, so lines keep coming until the pipe is full and the main
  // thread is stuck in its write.
  constexpr int kPipeSize = 4096;
  SpawnOptions o;
  o.script = "tick=0.001 buttons=1,0 counts=0,1 loop=1";
  o.stdoutPipeSize = kPipeSize;
  RunningChild child = spawnSentry(o);
  ASSERT_GT(child.pid, 0);
  int queued = 0;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (queued < kPipeSize - 15 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    ioctl(child.stdoutFd, FIONREAD, &queued);
  }
  ASSERT_GE(queued, kPipeSize - 15) << "the output pipe never filled";
  std::this_thread::sleep_for(100ms);

  close(child.stdinFd);
  child.stdinFd = -1;
  std::optional<int> status = waitExit(child, 5s);
  EXPECT_EQ(status, std::optional<int>(0)) << "end of input did not end a process stuck writing";

  // What the host finds when it reads again: whole lines, alternating, beginning with a start.
  std::string out;
  if (status) {
    char buf[8192];
    ssize_t n;
    while ((n = read(child.stdoutFd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  }
  killChild(child);
  ASSERT_TRUE(status.has_value());
  std::string expected;
  while (expected.size() < out.size())
    expected += (expected.size() % 29 == 0) ? "{\"drag\":true}\n" : "{\"drag\":false}\n";
  EXPECT_EQ(out, expected);
  EXPECT_GE(out.size(), static_cast<std::size_t>(kPipeSize - 15));
}

}  // namespace
