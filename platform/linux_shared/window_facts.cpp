// A window's facts as the seam's description.
#include "window_facts.h"

#include <utility>

#include "platform/platform.h"

namespace platform::linux_desktop {

Value describeWindow(const WindowFacts& window) {
  Value::Dict description;
  description.emplace(kWindowOwnerPid, Value(window.ownerPid));
  if (!window.onScreen) return Value(std::move(description));
  description.emplace(kWindowLayer, Value(window.layer));
  if (window.alpha) description.emplace(kWindowAlpha, Value(*window.alpha));
  if (window.size)
    description.emplace(kWindowBounds, Value(Value::Dict{{kBoundsWidth, window.size->width},
                                                         {kBoundsHeight, window.size->height}}));
  return Value(std::move(description));
}

}  // namespace platform::linux_desktop
