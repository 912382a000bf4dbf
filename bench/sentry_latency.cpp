// Benchmark helper for bench/sentry: how long after a drag source takes XdndSelection, with the
// button held, the start line reaches the host's pipe. Usage: sentry_latency DISPLAY DRAGS
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/drag_fixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kStart[] = "{\"drag\":true}";
constexpr char kEnd[] = "{\"drag\":false}";

// The next whole line, or "" when none came in time.
std::string nextLine(testsupport::RunningChild& child, std::chrono::milliseconds timeout) {
  std::string line;
  return testsupport::readLine(child, timeout, &line) ? line : "";
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // Nearest rank.
  std::size_t rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sentry_latency DISPLAY DRAGS\n");
    return 2;
  }
  std::string display = argv[1];
  int drags = std::atoi(argv[2]);
  auto fixture = testsupport::openDragFixture(display);
  if (!fixture) {
    std::fprintf(stderr, "sentry_latency: cannot open %s\n", display.c_str());
    return 1;
  }
  testsupport::ChildOptions options;
  options.env = {{"DISPLAY", display}};
  options.replaceEnvironment = true;
  testsupport::RunningChild child =
      testsupport::startChild(testsupport::toolPath("grabsentry"), options);

  // Until the sentry reports a first drag, it may not be subscribed yet.
  testsupport::pressButton(*fixture, 1);
  std::this_thread::sleep_for(200ms);
  bool ready = false;
  for (int i = 0; i < 50 && !ready; ++i) {
    testsupport::takeDragSelection(*fixture);
    ready = nextLine(child, 200ms) == kStart;
  }
  testsupport::releaseButton(*fixture, 1);
  if (!ready || nextLine(child, 2s) != kEnd) {
    std::fprintf(stderr, "sentry_latency: the sentry never reported a drag\n");
    return 1;
  }

  // Random waits put the takeover at every phase of the sentry's tick.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> phaseUs(0, 50'000);
  std::vector<double> ms;
  for (int i = 0; i < drags; ++i) {
    testsupport::pressButton(*fixture, 1);
    // The press must be seen by a tick before the takeover, as with a hand on a real mouse.
    std::this_thread::sleep_for(100ms + std::chrono::microseconds(phaseUs(random)));
    auto t0 = Clock::now();
    testsupport::takeDragSelection(*fixture);
    std::string line = nextLine(child, 2s);
    auto t1 = Clock::now();
    testsupport::releaseButton(*fixture, 1);
    if (line != kStart || nextLine(child, 2s) != kEnd) {
      std::fprintf(stderr, "sentry_latency: drag %d was not reported\n", i);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    std::this_thread::sleep_for(60ms);
  }
  testsupport::ChildResult r = testsupport::finishChild(child, 5s);
  double mean = 0;
  for (double m : ms) mean += m / static_cast<double>(ms.size());
  std::printf("drags=%zu median_ms=%.2f p99_ms=%.2f max_ms=%.2f mean_ms=%.2f min_ms=%.2f exit=%d\n",
              ms.size(), percentile(ms, 0.5), percentile(ms, 0.99),
              *std::max_element(ms.begin(), ms.end()), mean,
              *std::min_element(ms.begin(), ms.end()), r.exitStatus);
  return 0;
}
