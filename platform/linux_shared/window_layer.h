// The layer a top-level window sits on, from its EWMH type and state; 0 is the ordinary layer.
// Every Linux backend reads its desktop's kinds of window as these types, so the numbers live here
// only.
#pragma once

#include <cstdint>

namespace platform::linux_desktop {

// The EWMH window types the probe tells apart (_NET_WM_WINDOW_TYPE_*).
enum class WindowType {
  kNormal,
  kDialog,
  kDesktop,
  kDock,
  kToolbar,
  kMenu,
  kUtility,
  kSplash,
  kDropdownMenu,
  kPopupMenu,
  kTooltip,
  kNotification,
  kCombo,
  kDnd,
};
inline constexpr int kWindowTypeCount = 14;

struct LayerTraits {
  bool overrideRedirect = false;
  WindowType type = WindowType::kNormal;  // no type, or none understood, is Normal
  bool above = false;                     // _NET_WM_STATE_ABOVE
  bool below = false;                     // _NET_WM_STATE_BELOW
};

std::int64_t windowLayer(const LayerTraits& traits);

// A kind of window a desktop names and this table has no row for (a type or stack layer added
// after it was written): not the ordinary layer, beside the utilities.
inline constexpr std::int64_t kUnlistedLayer = 3;

}  // namespace platform::linux_desktop
