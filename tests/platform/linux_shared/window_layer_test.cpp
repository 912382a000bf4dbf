// The layer table every Linux backend reads its windows through: pinned here once, so the
// backends' tests check their own reading of a window against it instead of its numbers.
#include <gtest/gtest.h>

#include "platform/linux_shared/window_layer.h"

namespace {

using platform::linux_desktop::kUnlistedLayer;
using platform::linux_desktop::LayerTraits;
using platform::linux_desktop::windowLayer;
using platform::linux_desktop::WindowType;

struct LayerCase {
  const char* name;
  LayerTraits traits;
  std::int64_t layer;
};

TEST(LinuxWindowLayer, OnlyOrdinaryWindowsSitOnLayerZero) {
  const LayerCase cases[] = {
      {"normal", {}, 0},
      {"dialog", {.type = WindowType::kDialog}, 0},
      {"normal_above", {.above = true}, 3},
      {"dialog_below", {.type = WindowType::kDialog, .below = true}, -1},
      {"above_wins_over_below", {.above = true, .below = true}, 3},
      {"override_redirect", {.overrideRedirect = true}, 101},
      {"override_redirect_tooltip", {.overrideRedirect = true, .type = WindowType::kTooltip}, 101},
      {"tooltip", {.type = WindowType::kTooltip}, 102},
      {"notification", {.type = WindowType::kNotification}, 103},
      {"dnd", {.type = WindowType::kDnd}, 104},
      {"dropdown_menu", {.type = WindowType::kDropdownMenu}, 101},
      {"popup_menu", {.type = WindowType::kPopupMenu}, 101},
      {"combo", {.type = WindowType::kCombo}, 101},
      {"dock", {.type = WindowType::kDock}, 20},
      {"splash", {.type = WindowType::kSplash}, 4},
      {"toolbar", {.type = WindowType::kToolbar}, 3},
      {"menu", {.type = WindowType::kMenu}, 3},
      {"utility", {.type = WindowType::kUtility}, 3},
      {"utility_below", {.type = WindowType::kUtility, .below = true}, 3},
      {"desktop", {.type = WindowType::kDesktop}, -20},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windowLayer(c.traits), c.layer);
  }
  EXPECT_NE(kUnlistedLayer, 0);
}

}  // namespace
