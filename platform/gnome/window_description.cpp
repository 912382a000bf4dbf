// The extension's window descriptions under the keys every Linux backend uses.
#include "window_description.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/linux_shared/window_layer.h"
#include "platform/platform.h"

namespace platform::gnome {

namespace {

using linux_desktop::LayerTraits;
using linux_desktop::WindowType;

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

// mutter's window types are the EWMH ones under other numbers; MODAL_DIALOG is a dialog, and
// OVERRIDE_OTHER an override-redirect window of no other type.
std::optional<WindowType> ewmhType(std::uint32_t type) {
  switch (type) {
    case kNormal:
    case kOverrideOther:
      return WindowType::kNormal;
    case kDialog:
    case kModalDialog:
      return WindowType::kDialog;
    case kDesktop:
      return WindowType::kDesktop;
    case kDock:
      return WindowType::kDock;
    case kToolbar:
      return WindowType::kToolbar;
    case kMenu:
      return WindowType::kMenu;
    case kUtility:
      return WindowType::kUtility;
    case kSplashscreen:
      return WindowType::kSplash;
    case kDropdownMenu:
      return WindowType::kDropdownMenu;
    case kPopupMenu:
      return WindowType::kPopupMenu;
    case kTooltip:
      return WindowType::kTooltip;
    case kNotification:
      return WindowType::kNotification;
    case kCombo:
      return WindowType::kCombo;
    case kDnd:
      return WindowType::kDnd;
    default:
      return std::nullopt;
  }
}

// The table's traits of a window; none for a type or stack layer the table has no row for.
std::optional<LayerTraits> layerTraits(std::uint32_t type, std::int32_t stackLayer) {
  LayerTraits traits;
  traits.overrideRedirect = stackLayer == kLayerOverrideRedirect || type == kOverrideOther;
  if (traits.overrideRedirect) return traits;
  std::optional<WindowType> listed = ewmhType(type);
  if (!listed) return std::nullopt;
  traits.type = *listed;
  if (traits.type != WindowType::kNormal && traits.type != WindowType::kDialog) return traits;
  // An ordinary window's stack layer says what EWMH's state would.
  switch (stackLayer) {
    case kLayerNormal:
      return traits;
    case kLayerTop:
      traits.above = true;
      return traits;
    case kLayerBottom:
      traits.below = true;
      return traits;
    case kLayerDesktop:
      traits.type = WindowType::kDesktop;
      return traits;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::int64_t windowLayer(std::uint32_t type, std::int32_t stackLayer) {
  std::optional<LayerTraits> traits = layerTraits(type, stackLayer);
  return traits ? linux_desktop::windowLayer(*traits) : linux_desktop::kUnlistedLayer;
}

linux_desktop::WindowFacts windowFacts(std::int32_t ownerPid, const ShellWindow& window) {
  linux_desktop::WindowFacts facts;
  facts.ownerPid = ownerPid;
  if (window.minimized || !window.onActiveWorkspace) return facts;
  facts.onScreen = true;
  facts.layer = windowLayer(window.type, window.stackLayer);
  // An opacity that is no number says nothing; one out of range is held to it.
  if (std::isfinite(window.opacity)) facts.alpha = std::clamp(window.opacity, 0.0, 1.0);
  facts.size = {platform::Value(std::max(window.width, 0)), platform::Value(std::max(window.height, 0))};
  return facts;
}

}  // namespace platform::gnome
