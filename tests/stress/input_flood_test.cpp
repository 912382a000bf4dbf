// Random bytes in bulk on grabsentry's standard input, then end of file: nothing printed, exit 0,
// and memory as flat as when idle, since what arrives is dropped, never kept.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "stress_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr long kAllowedGrowthKib = 1024;

struct FloodCase {
  const char* name;
  const char* tool;
  bool onXvfb;  // the real sentry needs a server to sample; the scripted one has its own desktop
};

void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

// Fills buf with xorshift bytes: random enough that no byte value or line structure is missing.
void randomBytes(std::vector<char>& buf, std::uint64_t& state) {
  for (std::size_t i = 0; i + 8 <= buf.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(buf.data() + i, &state, 8);
  }
}

// Writes everything, waiting for the reader as a pipe does; false if the reader went away.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

class InputFlood : public testing::TestWithParam<FloodCase> {};

TEST_P(InputFlood, DropsEveryByteAndEndsAtEndOfInput) {
  const FloodCase& c = GetParam();
  testsupport::XvfbServer server;
  std::map<std::string, std::string> env;
  if (!c.onXvfb) env["GRABSENTRY_SCRIPT"] = "tick=0.05";
  if (c.onXvfb) {
    server = testsupport::startXvfb();
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    env["DISPLAY"] = server.display;
  }
  testsupport::RunningChild sentry =
      testsupport::startChild(testsupport::toolPath(c.tool), stress::asHost(env));
  ASSERT_GT(sentry.pid, 0);
  // Settled: started, connected, ticking, its input watched.
  std::this_thread::sleep_for(500ms);
  const long idleKib = testsupport::statusKib(sentry.pid, "VmHWM");
  ASSERT_GT(idleKib, 0);

  const long mib = stress::scaled("STRESS_FLOOD_MIB", 64);
  std::vector<char> chunk(1 << 20);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto started = Clock::now();
  long written = 0;
  for (long i = 0; i < mib; ++i) {
    randomBytes(chunk, state);
    if (!writeAll(sentry.stdinFd, chunk.data(), chunk.size())) break;
    ++written;
  }
  // The last write returned once the sentry had taken all but a pipeful.
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // Let it drain the pipe before the figure is taken.
  std::this_thread::sleep_for(200ms);
  const long peakKib = testsupport::statusKib(sentry.pid, "VmHWM");
  testsupport::ChildResult end = testsupport::finishChild(sentry, 20s);
  testsupport::stopXvfb(server);

  stress::reportFigures(
      std::string("flood_") + c.name,
      {{"mib_written", written},
       {"mib_per_s", static_cast<long long>(static_cast<double>(written) / seconds)},
       {"idle_hwm_kib", idleKib},
       {"peak_hwm_kib_before_eof", peakKib},
       {"growth_kib", peakKib - idleKib},
       {"reaped_maxrss_kib", end.maxRssKib},
       {"stdout_bytes", static_cast<long long>(end.out.size())},
       {"stderr_bytes", static_cast<long long>(end.err.size())},
       {"exit", end.exitStatus}});
  EXPECT_EQ(written, mib) << "the sentry stopped reading";
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_FALSE(end.timedOut);
  EXPECT_EQ(end.out, "");
  EXPECT_EQ(end.err, "");
  // The reaped child's ru_maxrss is reported only: Linux folds in the high-water mark of the
  // forked copy of this test process that exec replaced, so it says more about the test.
  EXPECT_LE(peakKib - idleKib, kAllowedGrowthKib);
}

INSTANTIATE_TEST_SUITE_P(
    Sentries, InputFlood,
    testing::Values(FloodCase{"scripted_desktop", "grabsentry_fake", false},
                    FloodCase{"x11_on_xvfb", "grabsentry", true}),
    [](const testing::TestParamInfo<FloodCase>& i) { return std::string(i.param.name); });

}  // namespace
