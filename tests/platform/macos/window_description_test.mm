// Foundation objects to Values: every kind survives, and whatever no reading may accept is Other.
#import <CoreFoundation/CoreFoundation.h>
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/macos/window_description.h"
#include "tests/platform/macos/value_kind.h"

using platform::Value;
using platform::macos::valueFromObject;

namespace {

NSNumber* cfNumber(CFNumberType type, const void* value) {
  return (__bridge_transfer NSNumber*)CFNumberCreate(kCFAllocatorDefault, type, value);
}

TEST(ValueFromObject, NumbersKeepTheirKind) {
  const std::int32_t int32 = -7;
  const double whole = 61.0;
  const CGFloat cgWhole = 60.0;
  struct Case {
    const char* name;
    id object;
    std::string kind;
  } cases[] = {
      {"int", @42, "int64"},
      {"int64_min", @(std::numeric_limits<long long>::min()), "int64"},
      {"char", [NSNumber numberWithChar:'a'], "int64"},
      {"cf_sint32", cfNumber(kCFNumberSInt32Type, &int32), "int64"},
      {"small_unsigned", [NSNumber numberWithUnsignedLongLong:5], "int64"},
      {"large_unsigned", [NSNumber numberWithUnsignedLongLong:UINT64_MAX], "uint64"},
      {"whole_double", @(61.0), "double"},
      {"float", @(60.5f), "double"},
      {"cf_float64_whole", cfNumber(kCFNumberFloat64Type, &whole), "double"},
      {"cf_cgfloat", cfNumber(kCFNumberCGFloatType, &cgWhole), "double"},
      {"yes", [NSNumber numberWithBool:YES], "bool"},
      {"cf_false", (__bridge NSNumber*)kCFBooleanFalse, "bool"},
  };
  for (const Case& c : cases) EXPECT_EQ(kindOf(valueFromObject(c.object)), c.kind) << c.name;
}

TEST(ValueFromObject, NumbersKeepTheirValue) {
  Value minus7 = valueFromObject(@(-7));
  EXPECT_EQ(platform::readInt32(&minus7), -7);
  Value big = valueFromObject([NSNumber numberWithUnsignedLongLong:UINT64_MAX]);
  EXPECT_EQ(std::get<std::uint64_t>(big.data), UINT64_MAX);
  Value half = valueFromObject(@(60.5));
  EXPECT_EQ(platform::readNumber(&half), 60.5);
  Value no = valueFromObject([NSNumber numberWithBool:NO]);
  EXPECT_EQ(std::get<bool>(no.data), false);
  // A boolean is no number to the window rule.
  EXPECT_EQ(platform::readNumber(&no), std::nullopt);
}

TEST(ValueFromObject, StringsBecomeTheirUtf8Bytes) {
  Value path = valueFromObject(@"/Applications/Caf\u00e9 \U0001F600.app");
  ASSERT_EQ(kindOf(path), "string");
  EXPECT_EQ(*platform::readString(&path), "/Applications/Caf\xc3\xa9 \xf0\x9f\x98\x80.app");
  unichar units[] = {'a', 0, 'b'};
  Value withNul = valueFromObject([NSString stringWithCharacters:units length:3]);
  EXPECT_EQ(*platform::readString(&withNul), std::string("a\0b", 3));
}

TEST(ValueFromObject, ContainersKeepTheirShape) {
  Value window = valueFromObject(@{
    @"kCGWindowLayer" : @0,
    @"kCGWindowBounds" : @{@"Width" : @61.0, @"Height" : @(61)},
    @"kCGWindowName" : @"Untitled",
  });
  const Value::Dict* dict = platform::readDict(&window);
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->size(), 3u);
  EXPECT_EQ(platform::readInt64(platform::find(*dict, "kCGWindowLayer")), 0);
  const Value::Dict* bounds = platform::readDict(platform::find(*dict, "kCGWindowBounds"));
  ASSERT_NE(bounds, nullptr);
  EXPECT_EQ(kindOf(*platform::find(*bounds, "Width")), "double");
  EXPECT_EQ(kindOf(*platform::find(*bounds, "Height")), "int64");

  Value list = valueFromObject(@[ @1, @"x", @[], @{} ]);
  const Value::List* items = platform::readList(&list);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->size(), 4u);
  EXPECT_EQ(kindOf((*items)[0]), "int64");
  EXPECT_EQ(kindOf((*items)[1]), "string");
  EXPECT_EQ(kindOf((*items)[2]), "list");
  EXPECT_EQ(kindOf((*items)[3]), "dict");
}

TEST(ValueFromObject, WhatNoReadingAcceptsIsOther) {
  struct Case {
    const char* name;
    id object;
  } cases[] = {
      {"nil", nil},
      {"null", [NSNull null]},
      {"data", [NSData dataWithBytes:"ab" length:2]},
      {"date", [NSDate dateWithTimeIntervalSince1970:0]},
      {"number_key", @{@1 : @"x"}},
      {"one_number_key_among_strings", @{@"a" : @1, @2 : @3, @"c" : @4}},
      {"data_key", @{[NSData data] : @1}},
  };
  for (const Case& c : cases) EXPECT_EQ(kindOf(valueFromObject(c.object)), "other") << c.name;

  // Inside a container, only the offending item is Other; the rule then refuses it there.
  Value list = valueFromObject(@[ @{@"a" : @1}, @{@1 : @1} ]);
  const Value::List* items = platform::readList(&list);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(kindOf((*items)[0]), "dict");
  EXPECT_EQ(kindOf((*items)[1]), "other");
}

TEST(ValueFromObject, DeepNestingEndsInOtherInsteadOfRecursingOn) {
  id nested = @1;
  for (int i = 0; i < 1000; ++i) nested = @[ nested ];
  Value value = valueFromObject(nested);
  const Value* at = &value;
  int depth = 0;
  while (const Value::List* items = platform::readList(at)) {
    ASSERT_EQ(items->size(), 1u);
    at = &(*items)[0];
    ++depth;
  }
  EXPECT_EQ(kindOf(*at), "other");
  EXPECT_LT(depth, 100);
}

}  // namespace
