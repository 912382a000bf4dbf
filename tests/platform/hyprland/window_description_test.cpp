// A session window as a window description: layer from pinned (through the Linux table), bounds
// from the size, alpha only where Hyprland says it, nothing but the owner off screen.
#include <gtest/gtest.h>

#include "platform/hyprland/window_description.h"
#include "platform/linux_shared/window_layer.h"
#include "platform/platform.h"

namespace {

namespace hyprland = platform::hyprland;
using platform::Value;

const Value* entry(const Value& dict, const char* key) {
  return platform::find(*platform::readDict(&dict), key);
}

hyprland::SessionWindow onScreen(std::int32_t pid) {
  hyprland::SessionWindow w;
  w.client.pid = pid;
  w.client.mapped = true;
  w.client.width = 300;
  w.client.height = 200;
  w.onScreen = true;
  return w;
}

TEST(HyprlandWindowDescription, LayerFromPinnedOnly) {
  platform::linux_desktop::LayerTraits above;
  above.above = true;
  hyprland::SessionWindow w = onScreen(1);
  EXPECT_EQ(hyprland::windowLayer(w.client), 0) << "tiled";
  w.client.floating = true;
  EXPECT_EQ(hyprland::windowLayer(w.client), 0) << "floating";
  w.client.fullscreen = true;
  EXPECT_EQ(hyprland::windowLayer(w.client), 0) << "fullscreen";
  w.client.pinned = true;
  EXPECT_EQ(hyprland::windowLayer(w.client), platform::linux_desktop::windowLayer(above));
  EXPECT_NE(hyprland::windowLayer(w.client), 0);
}

TEST(HyprlandWindowDescription, OnScreenWindowHasLayerAndBounds) {
  Value d = platform::linux_desktop::describeWindow(hyprland::windowFacts(onScreen(77)));
  ASSERT_TRUE(platform::readDict(&d));
  EXPECT_EQ(platform::readInt32(entry(d, platform::kWindowOwnerPid)), 77);
  EXPECT_EQ(platform::readInt64(entry(d, platform::kWindowLayer)), 0);
  const Value* bounds = entry(d, platform::kWindowBounds);
  ASSERT_TRUE(platform::readDict(bounds));
  EXPECT_EQ(platform::readInt64(platform::find(*platform::readDict(bounds), platform::kBoundsWidth)), 300);
  EXPECT_EQ(platform::readInt64(platform::find(*platform::readDict(bounds), platform::kBoundsHeight)), 200);
}

TEST(HyprlandWindowDescription, AlphaOnlyWhereHyprlandSaysIt) {
  struct Case {
    const char* name;
    std::optional<bool> visible;
    std::optional<bool> acceptsInput;
    std::optional<double> alpha;
  };
  const Case cases[] = {
      {"visible", true, true, std::nullopt},
      {"accepting input, not visible: fully transparent", false, true, 0.0},
      {"not accepting input: alpha unknown", false, false, std::nullopt},
      {"a version that does not say", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hyprland::SessionWindow w = onScreen(5);
    w.client.visible = c.visible;
    w.client.acceptsInput = c.acceptsInput;
    Value d = platform::linux_desktop::describeWindow(hyprland::windowFacts(w));
    EXPECT_EQ(platform::readNumber(entry(d, platform::kWindowAlpha)), c.alpha);
  }
}

TEST(HyprlandWindowDescription, OffScreenWindowHasOnlyItsOwner) {
  hyprland::SessionWindow w = onScreen(5);
  w.onScreen = false;
  Value d = platform::linux_desktop::describeWindow(hyprland::windowFacts(w));
  ASSERT_TRUE(platform::readDict(&d));
  EXPECT_EQ(platform::readDict(&d)->size(), 1u);
  EXPECT_EQ(platform::readInt32(entry(d, platform::kWindowOwnerPid)), 5);
}

}  // namespace
