#include "window_description.h"

#include "platform/linux/window_layer.h"
#include "platform/platform.h"

namespace platform::hyprland {

std::int64_t windowLayer(const Client& client) {
  linux_desktop::LayerTraits traits;
  traits.above = client.pinned;
  return linux_desktop::windowLayer(traits);
}

platform::Value describeWindow(const SessionWindow& window) {
  const Client& c = window.client;
  platform::Value::Dict description;
  description.emplace(platform::kWindowOwnerPid, platform::Value(c.pid));
  if (!window.onScreen) return platform::Value(std::move(description));

  description.emplace(platform::kWindowLayer, platform::Value(windowLayer(c)));
  if (c.visible == false && c.acceptsInput == true)
    description.emplace(platform::kWindowAlpha, platform::Value(0.0));
  description.emplace(platform::kWindowBounds,
                      platform::Value(platform::Value::Dict{
                          {platform::kBoundsWidth, platform::Value(c.width)},
                          {platform::kBoundsHeight, platform::Value(c.height)}}));
  return platform::Value(std::move(description));
}

}  // namespace platform::hyprland
