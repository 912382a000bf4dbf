// The GNOME backend's window descriptions: layers from mutter's types and stack layers, and what a
// hidden window, an odd opacity or a negative size read as.
#include "platform/gnome/window_description.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "platform/linux_shared/window_layer.h"
#include "platform/platform.h"
#include "tests/support/description_entry.h"

namespace {

namespace gnome = platform::gnome;

using gnome::ShellWindow;
using platform::Value;
using testsupport::entry;

// Meta.StackLayer
constexpr std::int32_t kDesktopLayer = 0, kBottom = 1, kNormal = 2, kTop = 4, kOverride = 7;

using platform::linux_desktop::LayerTraits;
using platform::linux_desktop::WindowType;

// How the window reads in the Linux layer table; none where the table has no row for it.
std::optional<LayerTraits> asType(WindowType type) { return LayerTraits{.type = type}; }

struct LayerCase {
  const char* name;
  std::uint32_t type;
  std::int32_t stackLayer;
  std::optional<LayerTraits> readAs;
};

TEST(GnomeWindowLayer, ReadsMutterKindsThroughTheLinuxTable) {
  const LayerTraits overrideRedirect{.overrideRedirect = true};
  const LayerCase cases[] = {
      {"normal", 0, kNormal, asType(WindowType::kNormal)},
      {"dialog", 3, kNormal, asType(WindowType::kDialog)},
      {"modal_dialog", 4, kNormal, asType(WindowType::kDialog)},
      {"normal_above", 0, kTop, LayerTraits{.above = true}},
      {"normal_below", 0, kBottom, LayerTraits{.below = true}},
      {"dialog_above", 3, kTop, LayerTraits{.type = WindowType::kDialog, .above = true}},
      {"normal_in_desktop_layer", 0, kDesktopLayer, asType(WindowType::kDesktop)},
      {"normal_in_unknown_layer", 0, 3, std::nullopt},
      {"normal_override_redirect", 0, kOverride, overrideRedirect},
      {"desktop", 1, kDesktopLayer, asType(WindowType::kDesktop)},
      {"dock", 2, kTop, asType(WindowType::kDock)},
      {"toolbar", 5, kNormal, asType(WindowType::kToolbar)},
      {"menu", 6, kNormal, asType(WindowType::kMenu)},
      {"utility", 7, kNormal, asType(WindowType::kUtility)},
      {"splash", 8, kNormal, asType(WindowType::kSplash)},
      {"dropdown_menu", 9, kNormal, asType(WindowType::kDropdownMenu)},
      {"popup_menu", 10, kNormal, asType(WindowType::kPopupMenu)},
      {"tooltip", 11, kNormal, asType(WindowType::kTooltip)},
      {"tooltip_override_redirect", 11, kOverride, overrideRedirect},
      {"notification", 12, kNormal, asType(WindowType::kNotification)},
      {"combo", 13, kNormal, asType(WindowType::kCombo)},
      {"dnd", 14, kNormal, asType(WindowType::kDnd)},
      {"override_other", 15, kNormal, overrideRedirect},
      {"unknown_type", 99, kNormal, std::nullopt},
      {"unknown_type_override_redirect", 99, kOverride, overrideRedirect},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t expected = c.readAs ? platform::linux_desktop::windowLayer(*c.readAs)
                                           : platform::linux_desktop::kUnlistedLayer;
    EXPECT_EQ(gnome::windowLayer(c.type, c.stackLayer), expected);
  }
  EXPECT_NE(platform::linux_desktop::kUnlistedLayer, 0) << "an unlisted kind is not ordinary";
}

std::optional<double> boundsField(const Value& description, const char* key) {
  const Value::Dict* bounds = platform::readDict(entry(description, platform::kWindowBounds));
  return bounds ? platform::readNumber(platform::find(*bounds, key)) : std::nullopt;
}

struct DescriptionCase {
  const char* name;
  ShellWindow window;
  std::optional<std::int64_t> layer;
  std::optional<double> alpha;
  std::optional<double> width;
  std::optional<double> height;
};

TEST(GnomeWindowDescription, ReadsAsOnX11) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const DescriptionCase cases[] = {
      {"shown", {0, kNormal, false, true, 1.0, 640, 480}, 0, 1.0, 640, 480},
      {"half_transparent", {0, kNormal, false, true, 0.5, 640, 480}, 0, 0.5, 640, 480},
      {"minimized", {0, kNormal, true, true, 1.0, 640, 480}, {}, {}, {}, {}},
      {"other_workspace", {0, kNormal, false, false, 1.0, 640, 480}, {}, {}, {}, {}},
      {"opacity_not_a_number", {0, kNormal, false, true, nan, 640, 480}, 0, {}, 640, 480},
      {"opacity_infinite", {0, kNormal, false, true, inf, 640, 480}, 0, {}, 640, 480},
      {"opacity_above_one", {0, kNormal, false, true, 7.5, 640, 480}, 0, 1.0, 640, 480},
      {"opacity_below_zero", {0, kNormal, false, true, -0.5, 640, 480}, 0, 0.0, 640, 480},
      {"negative_size", {0, kNormal, false, true, 1.0, -640, -1}, 0, 1.0, 0, 0},
      {"utility",
       {7, kNormal, false, true, 1.0, 640, 480},
       platform::linux_desktop::windowLayer(*asType(WindowType::kUtility)),
       1.0,
       640,
       480},
  };
  for (const DescriptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Value d = platform::linux_desktop::describeWindow(gnome::windowFacts(4242, c.window));
    EXPECT_EQ(platform::readInt32(entry(d, platform::kWindowOwnerPid)), 4242);
    EXPECT_EQ(platform::readInt64(entry(d, platform::kWindowLayer)), c.layer);
    EXPECT_EQ(platform::readNumber(entry(d, platform::kWindowAlpha)), c.alpha);
    EXPECT_EQ(boundsField(d, platform::kBoundsWidth), c.width);
    EXPECT_EQ(boundsField(d, platform::kBoundsHeight), c.height);
  }
}

}  // namespace
