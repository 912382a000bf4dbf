// Benchmark helper for bench/sentry on GNOME: native drags made with the test input extension's
// virtual pointer, and for each the time from our extension's PointerChanged carrying a new drag
// count to the sentry's start line on its pipe. Runs as the session user, inside the session.
// Usage: gnome_drag_latency SENTRY DRAGS X Y   (X, Y: where a press and a move start a drag)
#include <dbus/dbus.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kShellName[] = "org.desktopprobes.Shell";
constexpr char kShellPath[] = "/org/desktopprobes/Shell";
constexpr char kShellInterface[] = "org.desktopprobes.Shell1";
constexpr char kInputName[] = "org.desktopprobes.TestInput";
constexpr char kInputPath[] = "/org/desktopprobes/TestInput";
constexpr char kInputInterface[] = "org.desktopprobes.TestInput";
constexpr char kStart[] = "{\"drag\":true}";
constexpr char kEnd[] = "{\"drag\":false}";
// The move that makes a native drag of the clipboard demo's image (as tests/gnome does).
constexpr int kDragDx = 50;
constexpr int kDragDy = -30;
constexpr int kMoveSteps = 10;
constexpr auto kTick = 50ms;

struct PointerSignal {
  Clock::time_point at;
  bool down;
  std::uint64_t count;
};

struct SentryLine {
  Clock::time_point at;
  std::string text;
};

// What came in, each stamped with the time poll woke for it.
struct Arrivals {
  DBusConnection* bus = nullptr;
  testsupport::RunningChild sentry;
  std::string partial;
  std::vector<PointerSignal> signals;
  std::vector<SentryLine> lines;
};

std::optional<PointerSignal> decodePointerChanged(DBusMessage* m, Clock::time_point at) {
  if (!dbus_message_is_signal(m, kShellInterface, "PointerChanged") ||
      !dbus_message_has_signature(m, "bt"))
    return std::nullopt;
  dbus_bool_t down = FALSE;
  dbus_uint64_t count = 0;
  if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_BOOLEAN, &down, DBUS_TYPE_UINT64, &count,
                             DBUS_TYPE_INVALID))
    return std::nullopt;
  return PointerSignal{at, down != FALSE, count};
}

void takeMessages(Arrivals& a, Clock::time_point at) {
  while (DBusMessage* m = dbus_connection_pop_message(a.bus)) {
    if (auto signal = decodePointerChanged(m, at)) a.signals.push_back(*signal);
    dbus_message_unref(m);
  }
}

void takeOutput(Arrivals& a, Clock::time_point at) {
  char buffer[512];
  ssize_t n = read(a.sentry.stdoutFd, buffer, sizeof buffer);
  if (n <= 0) {
    close(a.sentry.stdoutFd);
    a.sentry.stdoutFd = -1;
    return;
  }
  a.partial.append(buffer, static_cast<std::size_t>(n));
  for (std::size_t end; (end = a.partial.find('\n')) != std::string::npos;) {
    a.lines.push_back({at, a.partial.substr(0, end)});
    a.partial.erase(0, end + 1);
  }
}

// Takes arrivals until the deadline.
void pumpUntil(Arrivals& a, Clock::time_point deadline) {
  int busFd = -1;
  dbus_connection_get_unix_fd(a.bus, &busFd);
  for (;;) {
    // A send may have read messages off the socket already: they would not wake the poll.
    if (dbus_connection_get_dispatch_status(a.bus) == DBUS_DISPATCH_DATA_REMAINS)
      takeMessages(a, Clock::now());
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    pollfd fds[2] = {{busFd, POLLIN, 0}, {a.sentry.stdoutFd, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    Clock::time_point at = Clock::now();
    if (fds[0].revents) {
      dbus_connection_read_write(a.bus, 0);
      takeMessages(a, at);
    }
    if (fds[1].revents) takeOutput(a, at);
  }
}

void pumpFor(Arrivals& a, Clock::duration d) { pumpUntil(a, Clock::now() + d); }

// A call to the test input extension; no reply is waited for, so nothing arrives unseen.
void inputCall(DBusConnection* bus, const char* method, int first, ...) {
  DBusMessage* call = dbus_message_new_method_call(kInputName, kInputPath, kInputInterface, method);
  va_list args;
  va_start(args, first);
  dbus_message_append_args_valist(call, first, args);
  va_end(args);
  dbus_message_set_no_reply(call, TRUE);
  dbus_connection_send(bus, call, nullptr);
  dbus_connection_flush(bus);
  dbus_message_unref(call);
}

void moveTo(DBusConnection* bus, double x, double y) {
  inputCall(bus, "MoveTo", DBUS_TYPE_DOUBLE, &x, DBUS_TYPE_DOUBLE, &y, DBUS_TYPE_INVALID);
}

void primaryButton(DBusConnection* bus, bool pressed) {
  dbus_uint32_t button = 1;
  dbus_bool_t state = pressed ? TRUE : FALSE;
  inputCall(bus, "Button", DBUS_TYPE_UINT32, &button, DBUS_TYPE_BOOLEAN, &state, DBUS_TYPE_INVALID);
}

// Watches the extension, as the sentry does (its signals go to watchers only), and returns the
// count its reply starts from.
std::optional<std::uint64_t> watchDragCount(DBusConnection* bus) {
  DBusMessage* call = dbus_message_new_method_call(kShellName, kShellPath, kShellInterface, "Watch");
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 2000, nullptr);
  dbus_message_unref(call);
  if (!reply) return std::nullopt;
  dbus_bool_t down = FALSE;
  dbus_uint64_t count = 0;
  bool ok = dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &down, DBUS_TYPE_UINT64,
                                  &count, DBUS_TYPE_INVALID);
  dbus_message_unref(reply);
  return ok ? std::optional<std::uint64_t>(count) : std::nullopt;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  std::size_t rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// One drag's reading: when the count moved, whether the press came first, the sentry's lines.
struct DragReading {
  std::optional<Clock::time_point> countMoved;
  bool pressFirst = false;
  std::optional<Clock::time_point> startLine;
  bool endLine = false;
  std::uint64_t countAfter = 0;
};

DragReading readDrag(const Arrivals& a, std::size_t fromSignal, std::size_t fromLine,
                     std::uint64_t countBefore) {
  DragReading r;
  r.countAfter = countBefore;
  bool pressed = false;
  for (std::size_t i = fromSignal; i < a.signals.size(); ++i) {
    const PointerSignal& s = a.signals[i];
    if (!r.countMoved && s.count != countBefore) {
      r.countMoved = s.at;
      r.pressFirst = pressed;
    }
    if (s.down && s.count == countBefore) pressed = true;
    r.countAfter = s.count;
  }
  for (std::size_t i = fromLine; i < a.lines.size(); ++i) {
    if (!r.startLine && a.lines[i].text == kStart) r.startLine = a.lines[i].at;
    if (r.startLine && a.lines[i].text == kEnd) r.endLine = true;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: gnome_drag_latency SENTRY DRAGS X Y\n");
    return 2;
  }
  const std::string sentryPath = argv[1];
  const int drags = std::atoi(argv[2]);
  const int x = std::atoi(argv[3]);
  const int y = std::atoi(argv[4]);

  Arrivals a;
  a.bus = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
  if (!a.bus) {
    std::fprintf(stderr, "gnome_drag_latency: no session bus\n");
    return 1;
  }
  dbus_connection_set_exit_on_disconnect(a.bus, FALSE);
  std::string rule = std::string("type='signal',sender='") + kShellName + "',path='" + kShellPath +
                     "',interface='" + kShellInterface + "',member='PointerChanged'";
  dbus_bus_add_match(a.bus, rule.c_str(), nullptr);
  std::optional<std::uint64_t> count = watchDragCount(a.bus);
  if (!count) {
    std::fprintf(stderr, "gnome_drag_latency: the extension does not answer Watch()\n");
    return 1;
  }

  a.sentry = testsupport::startChild(sentryPath);
  if (a.sentry.pid < 0) {
    std::fprintf(stderr, "gnome_drag_latency: cannot start %s\n", sentryPath.c_str());
    return 1;
  }
  pumpFor(a, 1s);  // subscribed and asked once

  // Random waits put the count's change at every phase of the sentry's tick.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> phaseUs(0, 50'000);
  std::vector<double> latencies;
  int counted = 0, starts = 0, ends = 0, pressFirst = 0, withinTick = 0;
  for (int i = 0; i <= drags; ++i) {  // drag 0 warms the path up and is not counted
    std::size_t fromSignal = a.signals.size(), fromLine = a.lines.size();
    moveTo(a.bus, x, y);
    pumpFor(a, 200ms);
    primaryButton(a.bus, true);
    pumpFor(a, 150ms + std::chrono::microseconds(phaseUs(random)));
    for (int step = 1; step <= kMoveSteps; ++step) {
      moveTo(a.bus, x + kDragDx * step / kMoveSteps, y + kDragDy * step / kMoveSteps);
      pumpFor(a, 30ms);
    }
    pumpFor(a, 300ms);
    primaryButton(a.bus, false);
    pumpFor(a, 500ms);

    DragReading r = readDrag(a, fromSignal, fromLine, *count);
    count = r.countAfter;
    if (i == 0) continue;
    counted += r.countMoved ? 1 : 0;
    starts += r.startLine ? 1 : 0;
    ends += r.endLine ? 1 : 0;
    pressFirst += r.countMoved && r.pressFirst ? 1 : 0;
    if (r.countMoved && r.startLine) {
      double ms = msBetween(*r.countMoved, *r.startLine);
      latencies.push_back(ms);
      withinTick += ms <= std::chrono::duration<double, std::milli>(kTick).count() ? 1 : 0;
    }
  }

  testsupport::ChildResult end = testsupport::finishChild(a.sentry, 5s);
  dbus_connection_close(a.bus);
  dbus_connection_unref(a.bus);
  if (latencies.empty()) {
    std::fprintf(stderr, "gnome_drag_latency: no drag was both counted and reported\n");
    return 1;
  }
  double mean = 0;
  for (double ms : latencies) mean += ms / static_cast<double>(latencies.size());
  std::printf(
      "drags=%d count_moved=%d start_lines=%d end_lines=%d press_announced_first=%d "
      "median_ms=%.2f p90_ms=%.2f p99_ms=%.2f max_ms=%.2f mean_ms=%.2f min_ms=%.2f "
      "within_one_tick=%d/%zu sentry_exit=%d sentry_err_bytes=%zu\n",
      drags, counted, starts, ends, pressFirst, percentile(latencies, 0.5),
      percentile(latencies, 0.9), percentile(latencies, 0.99),
      *std::max_element(latencies.begin(), latencies.end()), mean,
      *std::min_element(latencies.begin(), latencies.end()), withinTick, latencies.size(),
      end.exitStatus, end.err.size());
  return 0;
}
