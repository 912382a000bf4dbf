// The script's window descriptions under the keys every Linux backend uses.
#include "window_description.h"

#include "platform/platform.h"

namespace kwin {

// The X11 table's rows where the two meet; the first that matches gives the layer:
//   notification 103
//   popupWindow (menus, tooltips, combo lists, other pop-ups)     101
//   dock 20, splash 4, toolbar / menu / utility 3
//   normalWindow or dialog: keepAbove 3, keepBelow -1, else 0
//   none of these flags (a desktop window, an on-screen display, a type KWin adds later): 3
std::int64_t windowLayer(const KwinWindow& w) {
  if (w.notification) return 103;
  if (w.popupWindow) return 101;
  if (w.dock) return 20;
  if (w.splash) return 4;
  if (w.toolbar || w.menu || w.utility) return 3;
  if (!w.normalWindow && !w.dialog) return 3;
  if (w.keepAbove) return 3;
  if (w.keepBelow) return -1;
  return 0;
}

platform::Value describeWindow(std::int32_t ownerPid, const KwinWindow& window) {
  platform::Value::Dict description;
  description.emplace(platform::kWindowOwnerPid, platform::Value(ownerPid));
  if (window.minimized || !window.onDesktop || !window.onActivity)
    return platform::Value(std::move(description));

  description.emplace(platform::kWindowLayer, platform::Value(windowLayer(window)));
  if (window.opacity) description.emplace(platform::kWindowAlpha, platform::Value(*window.opacity));
  description.emplace(platform::kWindowBounds,
                      platform::Value(platform::Value::Dict{
                          {platform::kBoundsWidth, platform::Value(window.width)},
                          {platform::kBoundsHeight, platform::Value(window.height)}}));
  return platform::Value(std::move(description));
}

}  // namespace kwin
