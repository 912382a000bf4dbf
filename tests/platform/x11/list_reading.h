// Reading the X11 window list back the way the window rule reads it, for assertions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/value.h"

namespace x11test {

struct Reading {
  std::optional<std::int32_t> owner;
  std::optional<std::int64_t> layer;
  std::optional<double> alpha;
  std::optional<std::array<double, 2>> size;  // width, height
};

Reading readEntry(const platform::Value& entry);

// The whole list asked for app, read; absent when the query failed, empty without an app.
std::optional<std::vector<Reading>> readWindowList(const platform::AppRef& app);

// As the probe asks: the frontmost application, then its process's window list, read.
std::optional<std::vector<Reading>> readFrontmostWindows();

// As the probe asks, the window rule's answer for pid over the frontmost application's list; false
// without one.
bool frontmostShows(std::int32_t pid);

}  // namespace x11test
