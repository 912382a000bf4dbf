// Benchmark helper for bench/sentry: the share of quick drags (XdndSelection taken a few ms into
// the press) that sentries report, all of them on one display, so every press is the same for
// each. Usage: sentry_quick_drags DISPLAY PRESSES_PER_DELAY LABEL=SENTRY...
#include <chrono>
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

constexpr char kStart[] = "{\"drag\":true}";
constexpr char kEnd[] = "{\"drag\":false}";
constexpr int kDelaysMs[] = {5, 10, 20, 30, 45};

struct Sentry {
  std::string label;
  testsupport::RunningChild child;
  std::vector<int> reported;  // per delay
};

// The lines the sentry wrote since the last call, none waited for longer than timeout.
std::vector<std::string> linesSoFar(testsupport::RunningChild& child,
                                    std::chrono::milliseconds timeout) {
  std::vector<std::string> lines;
  std::string line;
  while (testsupport::readLine(child, timeout, &line)) lines.push_back(line);
  return lines;
}

bool wholeDrag(const std::vector<std::string>& lines) {
  return lines.size() == 2 && lines[0] == kStart && lines[1] == kEnd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: sentry_quick_drags DISPLAY PRESSES_PER_DELAY LABEL=SENTRY...\n");
    return 2;
  }
  std::string display = argv[1];
  int presses = std::atoi(argv[2]);
  auto fixture = testsupport::openDragFixture(display);
  if (!fixture) {
    std::fprintf(stderr, "sentry_quick_drags: cannot open %s\n", display.c_str());
    return 1;
  }
  std::vector<Sentry> sentries;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    std::size_t eq = arg.find('=');
    testsupport::ChildOptions options;
    options.env = {{"DISPLAY", display}};
    options.replaceEnvironment = true;
    sentries.push_back({arg.substr(0, eq), testsupport::startChild(arg.substr(eq + 1), options),
                        std::vector<int>(std::size(kDelaysMs))});
  }

  // Slow drags until every sentry reported one: all are connected and subscribed.
  for (int tries = 0;; ++tries) {
    testsupport::pressButton(*fixture, 1);
    std::this_thread::sleep_for(150ms);
    testsupport::takeDragSelection(*fixture);
    std::this_thread::sleep_for(150ms);
    testsupport::releaseButton(*fixture, 1);
    std::this_thread::sleep_for(150ms);
    bool all = true;
    for (Sentry& s : sentries) all = wholeDrag(linesSoFar(s.child, 100ms)) && all;
    if (all) break;
    if (tries == 50) {
      std::fprintf(stderr, "sentry_quick_drags: a sentry never reported a drag\n");
      return 1;
    }
  }

  // The delays in turn, press after press, each press after a random wait so that it falls at
  // any phase of the sentries' ticks.
  std::mt19937 random(4242);
  std::uniform_int_distribution<int> phaseUs(0, 50'000);
  for (int p = 0; p < presses; ++p) {
    for (std::size_t d = 0; d < std::size(kDelaysMs); ++d) {
      std::this_thread::sleep_for(100ms + std::chrono::microseconds(phaseUs(random)));
      testsupport::pressButton(*fixture, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(kDelaysMs[d]));
      testsupport::takeDragSelection(*fixture);
      std::this_thread::sleep_for(150ms);
      testsupport::releaseButton(*fixture, 1);
      std::this_thread::sleep_for(120ms);
      for (Sentry& s : sentries) {
        std::vector<std::string> lines = linesSoFar(s.child, 30ms);
        if (wholeDrag(lines)) {
          ++s.reported[d];
        } else if (!lines.empty()) {
          std::fprintf(stderr, "sentry_quick_drags: %s wrote %zu unexpected lines\n",
                       s.label.c_str(), lines.size());
          return 1;
        }
      }
    }
  }

  std::printf("%-10s", "delay ms");
  for (const Sentry& s : sentries) std::printf(" %14s", s.label.c_str());
  std::printf("\n");
  for (std::size_t d = 0; d < std::size(kDelaysMs); ++d) {
    std::printf("%-10d", kDelaysMs[d]);
    for (const Sentry& s : sentries)
      std::printf(" %9d/%-4d", s.reported[d], presses);
    std::printf("\n");
  }
  for (Sentry& s : sentries) testsupport::finishChild(s.child, 5s);
  return 0;
}
