// The window-description keys and the live window list, against the real CoreGraphics.
#import <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/platform/macos/value_kind.h"

namespace {

std::string text(CFStringRef key) { return [(__bridge NSString*)key UTF8String]; }

TEST(WindowKeys, AreCoreGraphicsOwnStrings) {
  EXPECT_EQ(platform::kWindowOwnerPid, text(kCGWindowOwnerPID));
  EXPECT_EQ(platform::kWindowLayer, text(kCGWindowLayer));
  EXPECT_EQ(platform::kWindowAlpha, text(kCGWindowAlpha));
  EXPECT_EQ(platform::kWindowBounds, text(kCGWindowBounds));
  EXPECT_STREQ(platform::kWindowOwnerPid, "kCGWindowOwnerPID");
}

TEST(WindowList, DescribesWindowsWithTheKindsTheRuleReads) {
  platform::AppRef app = platform::frontmostApplication();
  if (!app) GTEST_SKIP() << "no frontmost application";
  std::optional<platform::Value> list = platform::copyOnScreenWindowList(*app);
  if (!list) GTEST_SKIP() << "no window server session";
  const platform::Value::List* windows = platform::readList(&*list);
  ASSERT_NE(windows, nullptr);
  for (const platform::Value& window : *windows) {
    const platform::Value::Dict* d = platform::readDict(&window);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(platform::readInt32(platform::find(*d, platform::kWindowOwnerPid)));
    const platform::Value* layer = platform::find(*d, platform::kWindowLayer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(kindOf(*layer), "int64");
    if (const platform::Value* alpha = platform::find(*d, platform::kWindowAlpha))
      EXPECT_EQ(kindOf(*alpha), "double");
    const platform::Value::Dict* bounds =
        platform::readDict(platform::find(*d, platform::kWindowBounds));
    ASSERT_NE(bounds, nullptr);
    EXPECT_TRUE(platform::readNumber(platform::find(*bounds, platform::kBoundsWidth)));
    EXPECT_TRUE(platform::readNumber(platform::find(*bounds, platform::kBoundsHeight)));
  }
}

}  // namespace
