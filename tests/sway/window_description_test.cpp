// The tree's windows as window descriptions: layers (Xwayland types through the X11 table),
// bounds, and what a window that is not visible reads as.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sway/window_description.h"

namespace {

namespace sway = platform::sway;

using platform::Value;

struct LayerCase {
  bool xwayland;
  const char* type;
  std::int64_t layer;
};

TEST(SwayWindowLayer, OnlyXwaylandTypesLeaveTheOrdinaryLayer) {
  const LayerCase cases[] = {
      {false, "", 0},
      {false, "utility", 0},  // a native window has no EWMH type: whatever is there is ignored
      {true, "normal", 0},
      {true, "dialog", 0},
      {true, "unknown", 0},
      {true, "", 0},
      {true, "something_new", 0},
      {true, "utility", 3},
      {true, "toolbar", 3},
      {true, "menu", 3},
      {true, "splash", 4},
      {true, "dock", 20},
      {true, "desktop", -20},
      {true, "dropdown_menu", 101},
      {true, "popup_menu", 101},
      {true, "combo", 101},
      {true, "tooltip", 102},
      {true, "notification", 103},
      {true, "dnd", 104},
      {true, "Utility", 0},  // names are the compositor's, exactly
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(std::string(c.xwayland ? "xwayland " : "native ") + c.type);
    EXPECT_EQ(sway::windowLayer(c.xwayland, c.type), c.layer);
  }
}

const Value* entry(const Value::Dict& dict, const char* key) { return platform::find(dict, key); }

TEST(SwayWindowDescription, VisibleWindowHasLayerAndBoundsButNoAlpha) {
  sway::TreeWindow window;
  window.pid = 77;
  window.visible = true;
  window.xwayland = true;
  window.windowType = "utility";
  window.width = 300;
  window.height = -5;
  Value description = sway::describeWindow(window);
  const Value::Dict* dict = platform::readDict(&description);
  ASSERT_TRUE(dict);
  EXPECT_EQ(platform::readInt32(entry(*dict, platform::kWindowOwnerPid)), 77);
  EXPECT_EQ(platform::readInt64(entry(*dict, platform::kWindowLayer)), 3);
  EXPECT_EQ(entry(*dict, platform::kWindowAlpha), nullptr);
  const Value::Dict* bounds = platform::readDict(entry(*dict, platform::kWindowBounds));
  ASSERT_TRUE(bounds);
  EXPECT_EQ(platform::readInt64(entry(*bounds, platform::kBoundsWidth)), 300);
  EXPECT_EQ(platform::readInt64(entry(*bounds, platform::kBoundsHeight)), 0);
}

TEST(SwayWindowDescription, HiddenOrSizelessWindowsSayLess) {
  sway::TreeWindow hidden;
  hidden.pid = 5;
  hidden.visible = false;
  hidden.width = 800;
  hidden.height = 600;
  Value description = sway::describeWindow(hidden);
  const Value::Dict* dict = platform::readDict(&description);
  ASSERT_TRUE(dict);
  EXPECT_EQ(platform::readInt32(entry(*dict, platform::kWindowOwnerPid)), 5);
  EXPECT_EQ(dict->size(), 1u) << "no layer, no bounds";

  sway::TreeWindow sizeless;
  sizeless.pid = 5;
  sizeless.visible = true;
  description = sway::describeWindow(sizeless);
  dict = platform::readDict(&description);
  ASSERT_TRUE(dict);
  EXPECT_EQ(platform::readInt64(entry(*dict, platform::kWindowLayer)), 0);
  EXPECT_EQ(entry(*dict, platform::kWindowBounds), nullptr);
}

}  // namespace
