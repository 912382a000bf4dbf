// A window of the list as the seam describes it, for the backends whose desktops tell the same five
// things (X11, Windows).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/value.h"

namespace platform::linux_desktop {

struct ListedWindow {
  bool onScreen = false;
  std::int64_t layer = 0;
  std::optional<double> alpha;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Its owner always; its layer, alpha (when known) and bounds only when it is on screen.
platform::Value describeListedWindow(std::int32_t ownerPid, const ListedWindow& window);

}  // namespace platform::linux_desktop
