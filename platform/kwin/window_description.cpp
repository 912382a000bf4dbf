// The script's window descriptions under the keys every Linux backend uses.
#include "window_description.h"

#include "platform/linux_shared/window_layer.h"

namespace platform::kwin {

// KWin's type flags read as EWMH types, the first that is set counting; a window with none of them
// (a desktop window, an on-screen display, a type KWin adds later) has no row in the table.
std::int64_t windowLayer(const KwinWindow& w) {
  using platform::linux_desktop::WindowType;
  platform::linux_desktop::LayerTraits traits;
  if (w.notification)
    traits.type = WindowType::kNotification;
  else if (w.popupWindow)
    traits.type = WindowType::kPopupMenu;
  else if (w.dock)
    traits.type = WindowType::kDock;
  else if (w.splash)
    traits.type = WindowType::kSplash;
  else if (w.toolbar || w.menu || w.utility)
    traits.type = WindowType::kUtility;
  else if (!w.normalWindow && !w.dialog)
    return platform::linux_desktop::kUnlistedLayer;
  traits.above = w.keepAbove;
  traits.below = w.keepBelow;
  return platform::linux_desktop::windowLayer(traits);
}

linux_desktop::WindowFacts windowFacts(std::int32_t ownerPid, const KwinWindow& window) {
  linux_desktop::WindowFacts facts;
  facts.ownerPid = ownerPid;
  if (window.minimized || !window.onDesktop || !window.onActivity) return facts;
  facts.onScreen = true;
  facts.layer = windowLayer(window);
  facts.alpha = window.opacity;
  facts.size = {platform::Value(window.width), platform::Value(window.height)};
  return facts;
}

}  // namespace platform::kwin
