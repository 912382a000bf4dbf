// A scripted desktop for process tests of grabsentry: button masks, change counts and the tick
// interval come from the GRABSENTRY_SCRIPT environment variable of the test-only binary.
//
// The script is space-separated key=value words:
//   tick=SECONDS     the timer interval instead of the program's own
//   buttons=M,M,...  successive answers of pressedMouseButtons
//   counts=C,C,...   successive answers of changeCount
//   loop=1           start a list over when it runs out (otherwise its last value repeats)
//   ticklog=PATH     append the monotonic time of each tick, in nanoseconds, one per line
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/timer_override.h"

namespace platform {

struct Pasteboard {};

namespace {

template <typename T>
struct Answers {
  std::vector<T> values;
  std::size_t next = 0;
};

// Plain pointers: the process may end while the main thread still ticks, and no destructor may
// run under it.
Answers<std::uint64_t>* buttons = nullptr;
Answers<std::int64_t>* counts = nullptr;
bool loop = false;
int tickLog = -1;

template <typename T>
std::vector<T> parseList(std::string_view text) {
  std::vector<T> out;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    T value{};
    std::from_chars(item.data(), item.data() + item.size(), value);
    out.push_back(value);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return out;
}

template <typename T>
T take(Answers<T>& a) {
  if (a.values.empty()) return T{};
  if (a.next == a.values.size()) {
    if (!loop) return a.values.back();
    a.next = 0;
  }
  return a.values[a.next++];
}

void loadScript() {
  buttons = new Answers<std::uint64_t>;
  counts = new Answers<std::int64_t>;
  const char* env = std::getenv("GRABSENTRY_SCRIPT");
  std::string_view script = env ? env : "";
  while (!script.empty()) {
    std::size_t space = script.find(' ');
    std::string_view word = script.substr(0, space);
    script = space == std::string_view::npos ? std::string_view{} : script.substr(space + 1);
    std::size_t eq = word.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = word.substr(0, eq);
    std::string_view value = word.substr(eq + 1);
    if (key == "tick") posix::overrideTimerInterval(std::strtod(std::string(value).c_str(), nullptr));
    if (key == "buttons") buttons->values = parseList<std::uint64_t>(value);
    if (key == "counts") counts->values = parseList<std::int64_t>(value);
    if (key == "loop") loop = value == "1";
    if (key == "ticklog")
      tickLog = open(std::string(value).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
}

void logTick() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  char line[32];
  int n = std::snprintf(line, sizeof line, "%lld\n",
                        static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec);
  if (write(tickLog, line, static_cast<std::size_t>(n)) < 0) tickLog = -1;
}

}  // namespace

// The program's first platform call, so the script is in force before the timer is scheduled.
Pasteboard* dragPasteboard() {
  static Pasteboard board;
  if (!buttons) loadScript();
  return &board;
}

std::uint64_t pressedMouseButtons() {
  if (tickLog >= 0) logTick();
  return take(*buttons);
}

std::int64_t changeCount(Pasteboard* /*board*/) { return take(*counts); }

// Like a desktop that only samples the button.
std::optional<std::int64_t> changeCountAtPress(Pasteboard* /*board*/) { return std::nullopt; }

}  // namespace platform
