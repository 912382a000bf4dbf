// Reading the X11 window list back the way the window rule reads it, for assertions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/value.h"

namespace x11test {

struct Reading {
  std::optional<std::int32_t> owner;
  std::optional<std::int64_t> layer;
  std::optional<double> alpha;
  std::optional<std::array<double, 2>> size;  // width, height
};

Reading readEntry(const platform::Value& entry);

// The whole list, read; absent when the query failed. It describes the windows of the process
// the last frontmost-application query found.
std::optional<std::vector<Reading>> readWindowList();

// As the probe asks: the frontmost application, then its process's window list, read.
std::optional<std::vector<Reading>> readFrontmostWindows();

}  // namespace x11test
