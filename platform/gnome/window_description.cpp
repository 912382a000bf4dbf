// The extension's window descriptions under the keys every Linux backend uses.
#include "window_description.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace platform::gnome {

namespace {

// Meta.WindowType.
enum MetaWindowType : std::uint32_t {
  kNormal = 0,
  kDesktop = 1,
  kDock = 2,
  kDialog = 3,
  kModalDialog = 4,
  kToolbar = 5,
  kMenu = 6,
  kUtility = 7,
  kSplashscreen = 8,
  kDropdownMenu = 9,
  kPopupMenu = 10,
  kTooltip = 11,
  kNotification = 12,
  kCombo = 13,
  kDnd = 14,
  kOverrideOther = 15,
};

// Meta.StackLayer.
enum MetaStackLayer : std::int32_t {
  kLayerDesktop = 0,
  kLayerBottom = 1,
  kLayerNormal = 2,
  kLayerTop = 4,  // also DOCK
  kLayerOverrideRedirect = 7,
};

// Any layer a newer mutter may add is not the ordinary one.
constexpr std::int64_t kUnknownLayer = 3;

}  // namespace

// The X11 table's rows where the two meet; the first that matches gives the layer:
//   stack layer OVERRIDE_REDIRECT (whatever the type)             101
//   TOOLTIP 102, NOTIFICATION 103, DND 104
//   DROPDOWN_MENU, POPUP_MENU, COMBO, OVERRIDE_OTHER              101
//   DOCK 20, SPLASHSCREEN 4, TOOLBAR / MENU / UTILITY 3, DESKTOP -20
//   NORMAL, DIALOG, MODAL_DIALOG: by stack layer: NORMAL 0, TOP 3 (as _NET_WM_STATE_ABOVE),
//   BOTTOM -1 (as _NET_WM_STATE_BELOW), DESKTOP -20, any other 3
//   a type mutter may add later: 3
std::int64_t windowLayer(std::uint32_t type, std::int32_t stackLayer) {
  if (stackLayer == kLayerOverrideRedirect) return 101;
  switch (type) {
    case kTooltip:
      return 102;
    case kNotification:
      return 103;
    case kDnd:
      return 104;
    case kDropdownMenu:
    case kPopupMenu:
    case kCombo:
    case kOverrideOther:
      return 101;
    case kDock:
      return 20;
    case kSplashscreen:
      return 4;
    case kToolbar:
    case kMenu:
    case kUtility:
      return 3;
    case kDesktop:
      return -20;
    case kNormal:
    case kDialog:
    case kModalDialog:
      break;
    default:
      return kUnknownLayer;
  }
  switch (stackLayer) {
    case kLayerNormal:
      return 0;
    case kLayerTop:
      return 3;
    case kLayerBottom:
      return -1;
    case kLayerDesktop:
      return -20;
    default:
      return kUnknownLayer;
  }
}

platform::Value describeWindow(std::int32_t ownerPid, const ShellWindow& window) {
  platform::Value::Dict description;
  description.emplace(platform::kWindowOwnerPid, platform::Value(ownerPid));
  if (window.minimized || !window.onActiveWorkspace) return platform::Value(std::move(description));

  description.emplace(platform::kWindowLayer,
                      platform::Value(windowLayer(window.type, window.stackLayer)));
  // An opacity that is no number says nothing; one out of range is held to it.
  if (std::isfinite(window.opacity))
    description.emplace(platform::kWindowAlpha,
                        platform::Value(std::clamp(window.opacity, 0.0, 1.0)));
  description.emplace(platform::kWindowBounds,
                      platform::Value(platform::Value::Dict{
                          {platform::kBoundsWidth, platform::Value(std::max(window.width, 0))},
                          {platform::kBoundsHeight, platform::Value(std::max(window.height, 0))}}));
  return platform::Value(std::move(description));
}

}  // namespace platform::gnome
