// The KWin backend's window descriptions: layers from the script's type flags and keep-above or
// below, and what a window off screen (minimized, another desktop or activity) reads as.
#include <gtest/gtest.h>

#include "platform/kwin/window_description.h"
#include "platform/platform.h"

namespace {

namespace kwin = platform::kwin;

using kwin::KwinWindow;
using platform::Value;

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

struct LayerCase {
  const char* name;
  void (*set)(KwinWindow&);
  std::int64_t layer;
};

TEST(KwinWindowLayer, MirrorsTheX11Table) {
  const LayerCase cases[] = {
      {"normal", [](KwinWindow&) {}, 0},
      {"dialog", [](KwinWindow& w) { w.normalWindow = false, w.dialog = true; }, 0},
      {"normal_kept_above", [](KwinWindow& w) { w.keepAbove = true; }, 3},
      {"normal_kept_below", [](KwinWindow& w) { w.keepBelow = true; }, -1},
      {"dialog_kept_above",
       [](KwinWindow& w) { w.normalWindow = false, w.dialog = w.keepAbove = true; }, 3},
      {"no_type_flag", [](KwinWindow& w) { w.normalWindow = false; }, 3},
      {"dock", [](KwinWindow& w) { w.normalWindow = false, w.dock = true; }, 20},
      {"splash", [](KwinWindow& w) { w.normalWindow = false, w.splash = true; }, 4},
      {"toolbar", [](KwinWindow& w) { w.normalWindow = false, w.toolbar = true; }, 3},
      {"menu", [](KwinWindow& w) { w.normalWindow = false, w.menu = true; }, 3},
      {"utility", [](KwinWindow& w) { w.normalWindow = false, w.utility = true; }, 3},
      {"utility_kept_below",
       [](KwinWindow& w) { w.normalWindow = false, w.utility = w.keepBelow = true; }, 3},
      {"popup", [](KwinWindow& w) { w.normalWindow = false, w.popupWindow = true; }, 101},
      {"notification", [](KwinWindow& w) { w.normalWindow = false, w.notification = true; }, 103},
      // A notification KWin also counts as a pop-up keeps the notification's row.
      {"notification_popup", [](KwinWindow& w) { w.notification = w.popupWindow = true; }, 103},
      {"normal_and_popup", [](KwinWindow& w) { w.popupWindow = true; }, 101},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    KwinWindow w = normal();
    c.set(w);
    EXPECT_EQ(kwin::windowLayer(w), c.layer);
  }
}

const Value* entry(const Value& description, const char* key) {
  const Value::Dict* dict = platform::readDict(&description);
  return dict ? platform::find(*dict, key) : nullptr;
}

TEST(KwinDescription, AWindowOnScreenHasLayerAlphaAndFrameBounds) {
  KwinWindow w = normal();
  w.opacity = 0.5;
  w.width = 640.5;
  Value d = kwin::describeWindow(42, w);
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
  Value d = kwin::describeWindow(42, w);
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
    Value d = kwin::describeWindow(42, w);
    EXPECT_EQ(platform::readInt32(entry(d, platform::kWindowOwnerPid)), 42);
    EXPECT_EQ(entry(d, platform::kWindowLayer), nullptr);
    EXPECT_EQ(entry(d, platform::kWindowAlpha), nullptr);
    EXPECT_EQ(entry(d, platform::kWindowBounds), nullptr);
  }
}

}  // namespace
