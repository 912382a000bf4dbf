// The tree's windows as window descriptions: layers (Xwayland types through the Linux table),
// bounds, and what a window that is not visible reads as.
#include "platform/sway/window_description.h"

#include <gtest/gtest.h>

#include "platform/linux_shared/window_layer.h"
#include "platform/platform.h"
#include "tests/support/description_entry.h"

namespace {

namespace sway = platform::sway;

using platform::Value;
using testsupport::entry;

using platform::linux_desktop::LayerTraits;
using platform::linux_desktop::WindowType;

// The Linux table's layer for a window of this type and no other trait.
std::int64_t tableLayer(WindowType type) {
  return platform::linux_desktop::windowLayer(LayerTraits{.type = type});
}

struct LayerCase {
  bool xwayland;
  const char* type;
  WindowType readAs;
};

TEST(SwayWindowLayer, OnlyXwaylandTypesLeaveTheOrdinaryLayer) {
  const LayerCase cases[] = {
      {false, "", WindowType::kNormal},
      // A native window has no EWMH type: whatever is there is ignored.
      {false, "utility", WindowType::kNormal},
      {true, "normal", WindowType::kNormal},
      {true, "dialog", WindowType::kDialog},
      {true, "unknown", WindowType::kNormal},
      {true, "", WindowType::kNormal},
      {true, "something_new", WindowType::kNormal},
      {true, "utility", WindowType::kUtility},
      {true, "toolbar", WindowType::kToolbar},
      {true, "menu", WindowType::kMenu},
      {true, "splash", WindowType::kSplash},
      {true, "dock", WindowType::kDock},
      {true, "desktop", WindowType::kDesktop},
      {true, "dropdown_menu", WindowType::kDropdownMenu},
      {true, "popup_menu", WindowType::kPopupMenu},
      {true, "combo", WindowType::kCombo},
      {true, "tooltip", WindowType::kTooltip},
      {true, "notification", WindowType::kNotification},
      {true, "dnd", WindowType::kDnd},
      {true, "Utility", WindowType::kNormal},  // names are the compositor's, exactly
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(std::string(c.xwayland ? "xwayland " : "native ") + c.type);
    EXPECT_EQ(sway::windowLayer(c.xwayland, c.type), tableLayer(c.readAs));
  }
  EXPECT_NE(sway::windowLayer(true, "utility"), 0) << "a utility is off the ordinary layer";
}

TEST(SwayWindowDescription, VisibleWindowHasLayerAndBoundsButNoAlpha) {
  sway::TreeWindow window;
  window.pid = 77;
  window.visible = true;
  window.xwayland = true;
  window.windowType = "utility";
  window.width = 300;
  window.height = -5;
  Value description = platform::linux_desktop::describeWindow(sway::windowFacts(window));
  ASSERT_TRUE(platform::readDict(&description));
  EXPECT_EQ(platform::readInt32(entry(description, platform::kWindowOwnerPid)), 77);
  EXPECT_EQ(platform::readInt64(entry(description, platform::kWindowLayer)),
            tableLayer(WindowType::kUtility));
  EXPECT_EQ(entry(description, platform::kWindowAlpha), nullptr);
  const Value* bounds = entry(description, platform::kWindowBounds);
  ASSERT_TRUE(platform::readDict(bounds));
  EXPECT_EQ(platform::readInt64(entry(*bounds, platform::kBoundsWidth)), 300);
  EXPECT_EQ(platform::readInt64(entry(*bounds, platform::kBoundsHeight)), 0);
}

TEST(SwayWindowDescription, HiddenOrSizelessWindowsSayLess) {
  sway::TreeWindow hidden;
  hidden.pid = 5;
  hidden.visible = false;
  hidden.width = 800;
  hidden.height = 600;
  Value description = platform::linux_desktop::describeWindow(sway::windowFacts(hidden));
  const Value::Dict* dict = platform::readDict(&description);
  ASSERT_TRUE(dict);
  EXPECT_EQ(platform::readInt32(entry(description, platform::kWindowOwnerPid)), 5);
  EXPECT_EQ(dict->size(), 1u) << "no layer, no bounds";

  sway::TreeWindow sizeless;
  sizeless.pid = 5;
  sizeless.visible = true;
  description = platform::linux_desktop::describeWindow(sway::windowFacts(sizeless));
  ASSERT_TRUE(platform::readDict(&description));
  EXPECT_EQ(platform::readInt64(entry(description, platform::kWindowLayer)), 0);
  EXPECT_EQ(entry(description, platform::kWindowBounds), nullptr);
}

}  // namespace
