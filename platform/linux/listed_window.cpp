// A listed window under the keys of a window description.
#include "listed_window.h"

#include "platform/platform.h"

namespace platform::linux_desktop {

platform::Value describeListedWindow(std::int32_t ownerPid, const ListedWindow& window) {
  using platform::Value;
  Value::Dict description;
  description.emplace(platform::kWindowOwnerPid, Value(ownerPid));
  // A window gone or off screen has no layer and no bounds: no reading of it passes.
  if (!window.onScreen) return Value(std::move(description));
  description.emplace(platform::kWindowLayer, Value(window.layer));
  if (window.alpha) description.emplace(platform::kWindowAlpha, Value(*window.alpha));
  description.emplace(platform::kWindowBounds,
                      Value(Value::Dict{{platform::kBoundsWidth, Value(window.width)},
                                        {platform::kBoundsHeight, Value(window.height)}}));
  return Value(std::move(description));
}

}  // namespace platform::linux_desktop
