// The GNOME backend's window descriptions: layers from mutter's types and stack layers, and what a
// hidden window, an odd opacity or a negative size read as.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/gnome/window_description.h"
#include "platform/platform.h"

namespace {

namespace gnome = platform::gnome;

using gnome::ShellWindow;
using platform::Value;

// Meta.StackLayer
constexpr std::int32_t kDesktopLayer = 0, kBottom = 1, kNormal = 2, kTop = 4, kOverride = 7;

struct LayerCase {
  const char* name;
  std::uint32_t type;
  std::int32_t stackLayer;
  std::int64_t layer;
};

TEST(GnomeWindowLayer, MirrorsTheX11Table) {
  const LayerCase cases[] = {
      {"normal", 0, kNormal, 0},
      {"dialog", 3, kNormal, 0},
      {"modal_dialog", 4, kNormal, 0},
      {"normal_above", 0, kTop, 3},
      {"normal_below", 0, kBottom, -1},
      {"normal_in_desktop_layer", 0, kDesktopLayer, -20},
      {"normal_in_unknown_layer", 0, 3, 3},
      {"normal_override_redirect", 0, kOverride, 101},
      {"desktop", 1, kDesktopLayer, -20},
      {"dock", 2, kTop, 20},
      {"toolbar", 5, kNormal, 3},
      {"menu", 6, kNormal, 3},
      {"utility", 7, kNormal, 3},
      {"splash", 8, kNormal, 4},
      {"dropdown_menu", 9, kNormal, 101},
      {"popup_menu", 10, kNormal, 101},
      {"tooltip", 11, kNormal, 102},
      {"tooltip_override_redirect", 11, kOverride, 101},
      {"notification", 12, kNormal, 103},
      {"combo", 13, kNormal, 101},
      {"dnd", 14, kNormal, 104},
      {"override_other", 15, kNormal, 101},
      {"unknown_type", 99, kNormal, 3},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gnome::windowLayer(c.type, c.stackLayer), c.layer);
  }
}

const Value* entry(const Value& description, const char* key) {
  const Value::Dict* dict = platform::readDict(&description);
  return dict ? platform::find(*dict, key) : nullptr;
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
      {"utility", {7, kNormal, false, true, 1.0, 640, 480}, 3, 1.0, 640, 480},
  };
  for (const DescriptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Value d = gnome::describeWindow(4242, c.window);
    EXPECT_EQ(platform::readInt32(entry(d, platform::kWindowOwnerPid)), 4242);
    EXPECT_EQ(platform::readInt64(entry(d, platform::kWindowLayer)), c.layer);
    EXPECT_EQ(platform::readNumber(entry(d, platform::kWindowAlpha)), c.alpha);
    EXPECT_EQ(boundsField(d, platform::kBoundsWidth), c.width);
    EXPECT_EQ(boundsField(d, platform::kBoundsHeight), c.height);
  }
}

}  // namespace
