// grabsentry's process life with real pipes, over the scripted desktop (grabsentry_fake).
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildInput;
using testsupport::RunningChild;

constexpr char kStart[] = "{\"drag\":true}";

// grabsentry_fake over the given script, started the way a host would, with the input and output
// shaped before the start as options says.
RunningChild spawnSentry(const std::string& script, testsupport::ChildOptions options = {}) {
  options.env["GRABSENTRY_SCRIPT"] = script;
  return testsupport::startChild(testsupport::toolPath("grabsentry_fake"), options);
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
  ChildInput input;
  std::string bytes;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndOfInput : public testing::TestWithParam<EndCase> {};

TEST_P(EndOfInput, EndsTheProcessWithStatusZeroAndNoOutput) {
  const EndCase& c = GetParam();
  testsupport::ChildOptions o;
  o.inputKind = c.input;
  RunningChild child = spawnSentry(c.script, o);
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
    testing::Values(
        EndCase{"EmptyPipe", kNoTick, ChildInput::openPipe, ""},
        EndCase{"PipeClosedBeforeStart", kNoTick, ChildInput::pipeClosedBeforeStart, ""},
        EndCase{"EmptyFile", kNoTick, ChildInput::emptyFile, ""},
        EndCase{"LinesThenEnd", kNoTick, ChildInput::openPipe, "hello\nworld\n\n"},
        EndCase{"EveryByteValueInBulk", kNoTick, ChildInput::openPipe, everyByteValue(4 << 20)},
        EndCase{"BytesWhileTicking", kBusyTicks, ChildInput::openPipe, everyByteValue(1 << 20)}),
    [](const testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

// ---- End of input while a drag is reported; arguments change nothing ----

class EndDuringDrag : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(EndDuringDrag, LastLineIsTheStartLine) {
  // Held from the first tick; the count moves on the second reading: a drag at once.
  testsupport::ChildOptions o;
  o.args = GetParam();
  RunningChild child = spawnSentry("tick=0.01 buttons=1 counts=0,0,1", o);
  ASSERT_GT(child.pid, 0);
  std::string line;
  ASSERT_TRUE(testsupport::readLine(child, 10s, &line)) << line;
  EXPECT_EQ(line, kStart);
  std::this_thread::sleep_for(100ms);  // more ticks, all with the drag already reported
  EXPECT_TRUE(testsupport::stillRunning(child));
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
  testsupport::ChildOptions o;
  o.nonBlockingInput = true;
  RunningChild child = spawnSentry(kNoTick, o);
  ASSERT_GT(child.pid, 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(testsupport::stillRunning(child)) << "EAGAIN was taken for end of input";
  long cpuBefore = testsupport::cpuTicks(child.pid);
  writeAll(child.stdinFd, "some bytes");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(testsupport::stillRunning(child));
  // A retry loop without a wait would burn the whole half second.
  EXPECT_LT(testsupport::cpuTicks(child.pid) - cpuBefore, sysconf(_SC_CLK_TCK) / 4)
      << "spinning on EAGAIN";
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
  testsupport::ChildOptions o;
  o.stdoutPipeSize = kPipeSize;
  RunningChild child = spawnSentry("tick=0.001 buttons=1,0 counts=0,1 loop=1", o);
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
  testsupport::killChild(child);
  ASSERT_TRUE(status.has_value());
  std::string expected;
  while (expected.size() < out.size())
    expected += (expected.size() % 29 == 0) ? "{\"drag\":true}\n" : "{\"drag\":false}\n";
  EXPECT_EQ(out, expected);
  EXPECT_GE(out.size(), static_cast<std::size_t>(kPipeSize - 15));
}

}  // namespace
