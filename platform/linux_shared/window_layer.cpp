// The layer table: only ordinary managed windows (Normal or Dialog, kept in the normal stack) are
// 0.
#include "window_layer.h"

namespace platform::linux_desktop {

// The first row that matches gives the layer:
//   override-redirect (unmanaged pop-ups, whatever their type)   101
//   TOOLTIP                                                       102
//   NOTIFICATION                                                  103
//   DND                                                           104
//   DROPDOWN_MENU, POPUP_MENU, COMBO                              101
//   DOCK                                                           20
//   SPLASH                                                          4
//   TOOLBAR, MENU, UTILITY                                          3
//   NORMAL or DIALOG with _NET_WM_STATE_ABOVE                       3
//   NORMAL or DIALOG with _NET_WM_STATE_BELOW                      -1
//   NORMAL or DIALOG (no type counts as NORMAL)                     0
// DESKTOP windows never get this far: they are not on the list. Were one asked about, it sits
// below everything, at -20.
std::int64_t windowLayer(const LayerTraits& traits) {
  if (traits.overrideRedirect) return 101;
  switch (traits.type) {
    case WindowType::kTooltip:
      return 102;
    case WindowType::kNotification:
      return 103;
    case WindowType::kDnd:
      return 104;
    case WindowType::kDropdownMenu:
    case WindowType::kPopupMenu:
    case WindowType::kCombo:
      return 101;
    case WindowType::kDock:
      return 20;
    case WindowType::kSplash:
      return 4;
    case WindowType::kToolbar:
    case WindowType::kMenu:
    case WindowType::kUtility:
      return 3;
    case WindowType::kDesktop:
      return -20;
    case WindowType::kNormal:
    case WindowType::kDialog:
      break;
  }
  if (traits.above) return 3;
  if (traits.below) return -1;
  return 0;
}

}  // namespace platform::linux_desktop
