// The KWin backend's window descriptions: layers from the script's type flags and keep-above or
// below, and what a window off screen (minimized, another desktop or activity) reads as.
#include "platform/kwin/window_description.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/linux_shared/window_layer.h"
#include "platform/platform.h"
#include "tests/support/description_entry.h"

namespace {

namespace kwin = platform::kwin;

using kwin::KwinWindow;
using platform::Value;
using platform::linux_desktop::LayerTraits;
using platform::linux_desktop::WindowType;
using testsupport::entry;

KwinWindow normal() {
  KwinWindow w;
  w.normalWindow = true;
  w.onDesktop = true;
  w.onActivity = true;
  w.opacity = 1.0;
  w.width = 800;
  w.height = 600;
  return w;
}

// How the window reads in the Linux layer table; none where the table has no row for it.
std::optional<LayerTraits> asType(WindowType type) { return LayerTraits{.type = type}; }

struct LayerCase {
  const char* name;
  void (*set)(KwinWindow&);
  std::optional<LayerTraits> readAs;
};

TEST(KwinWindowLayer, MirrorsTheX11Table) {
  const LayerCase cases[] = {
      {"normal", [](KwinWindow&) {}, asType(WindowType::kNormal)},
      {"dialog", [](KwinWindow& w) { w.normalWindow = false, w.dialog = true; },
       asType(WindowType::kDialog)},
      {"normal_kept_above", [](KwinWindow& w) { w.keepAbove = true; }, LayerTraits{.above = true}},
      {"normal_kept_below", [](KwinWindow& w) { w.keepBelow = true; }, LayerTraits{.below = true}},
      {"dialog_kept_above",
       [](KwinWindow& w) { w.normalWindow = false, w.dialog = w.keepAbove = true; },
       LayerTraits{.type = WindowType::kDialog, .above = true}},
      {"no_type_flag", [](KwinWindow& w) { w.normalWindow = false; }, std::nullopt},
      {"dock", [](KwinWindow& w) { w.normalWindow = false, w.dock = true; },
       asType(WindowType::kDock)},
      {"splash", [](KwinWindow& w) { w.normalWindow = false, w.splash = true; },
       asType(WindowType::kSplash)},
      {"toolbar", [](KwinWindow& w) { w.normalWindow = false, w.toolbar = true; },
       asType(WindowType::kToolbar)},
      {"menu", [](KwinWindow& w) { w.normalWindow = false, w.menu = true; },
       asType(WindowType::kMenu)},
      {"utility", [](KwinWindow& w) { w.normalWindow = false, w.utility = true; },
       asType(WindowType::kUtility)},
      {"utility_kept_below",
       [](KwinWindow& w) { w.normalWindow = false, w.utility = w.keepBelow = true; },
       LayerTraits{.type = WindowType::kUtility, .below = true}},
      {"popup", [](KwinWindow& w) { w.normalWindow = false, w.popupWindow = true; },
       asType(WindowType::kPopupMenu)},
      {"notification", [](KwinWindow& w) { w.normalWindow = false, w.notification = true; },
       asType(WindowType::kNotification)},
      // A notification KWin also counts as a pop-up keeps the notification's row.
      {"notification_popup", [](KwinWindow& w) { w.notification = w.popupWindow = true; },
       asType(WindowType::kNotification)},
      {"normal_and_popup", [](KwinWindow& w) { w.popupWindow = true; },
       asType(WindowType::kPopupMenu)},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    KwinWindow w = normal();
    c.set(w);
    const std::int64_t expected = c.readAs ? platform::linux_desktop::windowLayer(*c.readAs)
                                           : platform::linux_desktop::kUnlistedLayer;
    EXPECT_EQ(kwin::windowLayer(w), expected);
  }
}

TEST(KwinDescription, AWindowOnScreenHasLayerAlphaAndFrameBounds) {
  KwinWindow w = normal();
  w.opacity = 0.5;
  w.width = 640.5;
  Value d = platform::linux_desktop::describeWindow(kwin::windowFacts(42, w));
  EXPECT_EQ(platform::readInt32(entry(d, platform::kWindowOwnerPid)), 42);
  EXPECT_EQ(platform::readInt64(entry(d, platform::kWindowLayer)), 0);
  EXPECT_EQ(platform::readNumber(entry(d, platform::kWindowAlpha)), 0.5);
  const Value::Dict* bounds = platform::readDict(entry(d, platform::kWindowBounds));
  ASSERT_NE(bounds, nullptr);
  EXPECT_EQ(platform::readNumber(platform::find(*bounds, platform::kBoundsWidth)), 640.5);
  EXPECT_EQ(platform::readNumber(platform::find(*bounds, platform::kBoundsHeight)), 600);
}

TEST(KwinDescription, WithoutOpacityThereIsNoAlpha) {
  KwinWindow w = normal();
  w.opacity.reset();
  Value d = platform::linux_desktop::describeWindow(kwin::windowFacts(42, w));
  EXPECT_EQ(entry(d, platform::kWindowAlpha), nullptr);
  EXPECT_NE(entry(d, platform::kWindowBounds), nullptr);
}

struct OffCase {
  const char* name;
  void (*set)(KwinWindow&);
};

TEST(KwinDescription, AWindowOffScreenHasOnlyItsOwner) {
  const OffCase cases[] = {
      {"minimized", [](KwinWindow& w) { w.minimized = true; }},
      {"another_desktop", [](KwinWindow& w) { w.onDesktop = false; }},
      {"another_activity", [](KwinWindow& w) { w.onActivity = false; }},
  };
  for (const OffCase& c : cases) {
    SCOPED_TRACE(c.name);
    KwinWindow w = normal();
    c.set(w);
    Value d = platform::linux_desktop::describeWindow(kwin::windowFacts(42, w));
    EXPECT_EQ(platform::readInt32(entry(d, platform::kWindowOwnerPid)), 42);
    EXPECT_EQ(entry(d, platform::kWindowLayer), nullptr);
    EXPECT_EQ(entry(d, platform::kWindowAlpha), nullptr);
    EXPECT_EQ(entry(d, platform::kWindowBounds), nullptr);
  }
}

}  // namespace
