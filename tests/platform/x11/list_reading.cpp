// Reads each description's four keys by kind, resolving deferred values as the rule would.
#include "list_reading.h"

#include "activeprobe/shown_window.h"
#include "platform/platform.h"

namespace x11test {

Reading readEntry(const platform::Value& entry) {
  Reading r;
  const platform::Value::Dict* dict = platform::readDict(&entry);
  if (!dict) return r;
  r.owner = platform::readInt32(platform::find(*dict, platform::kWindowOwnerPid));
  r.layer = platform::readInt64(platform::find(*dict, platform::kWindowLayer));
  r.alpha = platform::readNumber(platform::find(*dict, platform::kWindowAlpha));
  if (const auto* bounds = platform::readDict(platform::find(*dict, platform::kWindowBounds))) {
    auto w = platform::readNumber(platform::find(*bounds, platform::kBoundsWidth));
    auto h = platform::readNumber(platform::find(*bounds, platform::kBoundsHeight));
    if (w && h) r.size = std::array<double, 2>{*w, *h};
  }
  return r;
}

std::optional<std::vector<Reading>> readWindowList(const platform::AppRef& app) {
  if (!app) return std::vector<Reading>{};
  std::optional<platform::Value> list = platform::copyOnScreenWindowList(*app);
  if (!list) return std::nullopt;
  std::vector<Reading> readings;
  if (const auto* entries = platform::readList(&*list))
    for (const auto& e : *entries) readings.push_back(readEntry(e));
  return readings;
}

std::optional<std::vector<Reading>> readFrontmostWindows() {
  return readWindowList(platform::frontmostApplication());
}

bool frontmostShows(std::int32_t pid) {
  platform::AppRef app = platform::frontmostApplication();
  return app && hasShownWindow(*app, pid);
}

}  // namespace x11test
