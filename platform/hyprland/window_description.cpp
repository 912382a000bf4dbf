#include "window_description.h"

#include "platform/linux_shared/window_layer.h"

namespace platform::hyprland {

std::int64_t windowLayer(const Client& client) {
  linux_desktop::LayerTraits traits;
  traits.above = client.pinned;
  return linux_desktop::windowLayer(traits);
}

linux_desktop::WindowFacts windowFacts(const SessionWindow& window) {
  const Client& c = window.client;
  linux_desktop::WindowFacts facts;
  facts.ownerPid = c.pid;
  if (!window.onScreen) return facts;
  facts.onScreen = true;
  facts.layer = windowLayer(c);
  if (c.visible == false && c.acceptsInput == true) facts.alpha = 0.0;
  facts.size = {platform::Value(c.width), platform::Value(c.height)};
  return facts;
}

}  // namespace platform::hyprland
