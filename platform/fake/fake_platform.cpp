// The fake backend's desktop operations, answering from fake::desktop().
#include "fake_platform.h"

#include "platform/platform.h"

namespace fake {

Desktop& desktop() {
  static Desktop d;
  return d;
}

void reset() { desktop() = Desktop{}; }

}  // namespace fake

namespace platform {

struct RunningApp {
  std::int32_t pid;
  std::optional<std::string> bundlePath;
};

struct Pasteboard {};

const char* const kWindowOwnerPid = "kCGWindowOwnerPID";
const char* const kWindowLayer = "kCGWindowLayer";
const char* const kWindowAlpha = "kCGWindowAlpha";
const char* const kWindowBounds = "kCGWindowBounds";

namespace {

template <typename T>
T takeNext(std::deque<T>& queue, T& last) {
  if (!queue.empty()) {
    last = queue.front();
    queue.pop_front();
  }
  return last;
}

}  // namespace

AppRef frontmostApplication() {
  auto& d = fake::desktop();
  d.calls.emplace_back("frontmostApplication");
  if (!d.hasFrontmost) return nullptr;
  return std::make_shared<const RunningApp>(RunningApp{d.pid, d.bundlePath});
}

std::int32_t processIdentifier(const RunningApp& app) {
  fake::desktop().calls.emplace_back("processIdentifier");
  return app.pid;
}

std::optional<std::string> bundlePath(const RunningApp& app) {
  fake::desktop().calls.emplace_back("bundlePath");
  return app.bundlePath;
}

std::optional<Value> copyOnScreenWindowList(const RunningApp& /*app*/) {
  auto& d = fake::desktop();
  d.calls.emplace_back("copyOnScreenWindowList");
  return d.windowList;
}

std::uint64_t pressedMouseButtons() {
  auto& d = fake::desktop();
  d.calls.emplace_back("pressedMouseButtons");
  return takeNext(d.buttonMasks, d.lastButtonMask);
}

Pasteboard* dragPasteboard() {
  static Pasteboard board;
  fake::desktop().calls.emplace_back("dragPasteboard");
  return &board;
}

std::int64_t changeCount(Pasteboard* /*board*/) {
  auto& d = fake::desktop();
  d.calls.emplace_back("changeCount");
  return takeNext(d.changeCounts, d.lastChangeCount);
}

std::optional<std::int64_t> changeCountAtPress(Pasteboard* /*board*/) {
  auto& d = fake::desktop();
  d.calls.emplace_back("changeCountAtPress");
  return takeNext(d.pressCounts, d.lastPressCount);
}

}  // namespace platform
