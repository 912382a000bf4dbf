// Readings of a Value by kind: the right kind and range reads, anything else reads as nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/value.h"

using platform::Value;

namespace {

struct NumberCase {
  const char* name;
  Value value;
  std::optional<std::int32_t> asInt32;
  std::optional<std::int64_t> asInt64;
  std::optional<double> asNumber;
};

constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumberReadings : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberReadings, ReadEachWay) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(platform::readInt32(&c.value), c.asInt32);
  EXPECT_EQ(platform::readInt64(&c.value), c.asInt64);
  EXPECT_EQ(platform::readNumber(&c.value), c.asNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NumberReadings,
    testing::Values(
        NumberCase{"small_integer", Value(42), 42, 42, 42.0},
        NumberCase{"negative_integer", Value(-7), -7, -7, -7.0},
        NumberCase{"int32_max", Value(std::int64_t{2147483647}), 2147483647, 2147483647,
                   2147483647.0},
        NumberCase{"int32_max_plus_one", Value(std::int64_t{2147483648}), std::nullopt,
                   2147483648, 2147483648.0},
        NumberCase{"int32_min_minus_one", Value(std::int64_t{-2147483649}), std::nullopt,
                   -2147483649, -2147483649.0},
        NumberCase{"whole_double", Value(61.0), 61, 61, 61.0},
        NumberCase{"fractional_double", Value(60.5), std::nullopt, std::nullopt, 60.5},
        NumberCase{"double_two_to_63", Value(9223372036854775808.0), std::nullopt, std::nullopt,
                   9223372036854775808.0},
        NumberCase{"double_minus_two_to_63", Value(-9223372036854775808.0), std::nullopt,
                   kInt64Min, -9223372036854775808.0},
        NumberCase{"int64_max_not_exact_as_double", Value(kInt64Max), std::nullopt, kInt64Max,
                   std::nullopt},
        NumberCase{"int64_min_exact_as_double", Value(kInt64Min), std::nullopt, kInt64Min,
                   -9223372036854775808.0},
        NumberCase{"two_to_53_plus_one", Value(std::int64_t{9007199254740993}), std::nullopt,
                   9007199254740993, std::nullopt},
        NumberCase{"uint64_past_int64", Value(std::uint64_t{1} << 63), std::nullopt,
                   std::nullopt, 9223372036854775808.0},
        NumberCase{"uint64_max", Value(std::numeric_limits<std::uint64_t>::max()), std::nullopt,
                   std::nullopt, std::nullopt},
        NumberCase{"small_uint64_is_an_integer", Value(std::uint64_t{5}), 5, 5, 5.0},
        NumberCase{"infinity", Value(std::numeric_limits<double>::infinity()), std::nullopt,
                   std::nullopt, std::numeric_limits<double>::infinity()},
        NumberCase{"string", Value("61"), std::nullopt, std::nullopt, std::nullopt},
        NumberCase{"boolean", Value(true), std::nullopt, std::nullopt, std::nullopt},
        NumberCase{"dictionary", Value(Value::Dict{{"Width", 61}}), std::nullopt, std::nullopt,
                   std::nullopt},
        NumberCase{"list", Value(Value::List{Value(1)}), std::nullopt, std::nullopt,
                   std::nullopt},
        NumberCase{"other", Value::other(), std::nullopt, std::nullopt, std::nullopt},
        NumberCase{"deferred_integer", Value::deferred([] { return Value(9); }), 9, 9, 9.0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(NumberReadings, NanIsANumberButNoInteger) {
  Value nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(platform::readInt32(&nan));
  EXPECT_FALSE(platform::readInt64(&nan));
  ASSERT_TRUE(platform::readNumber(&nan));
}

TEST(ValueReadings, MissingValueReadsAsNothing) {
  EXPECT_FALSE(platform::readInt32(nullptr));
  EXPECT_FALSE(platform::readInt64(nullptr));
  EXPECT_FALSE(platform::readNumber(nullptr));
  EXPECT_EQ(platform::readDict(nullptr), nullptr);
  EXPECT_EQ(platform::readList(nullptr), nullptr);
  EXPECT_EQ(platform::readString(nullptr), nullptr);
}

TEST(ValueReadings, ContainersReadOnlyAsTheirOwnKind) {
  Value dict(Value::Dict{{"Width", 61}});
  Value list(Value::List{Value(1), Value("x")});
  Value text("Width");
  EXPECT_NE(platform::readDict(&dict), nullptr);
  EXPECT_EQ(platform::readDict(&list), nullptr);
  EXPECT_EQ(platform::readDict(&text), nullptr);
  Value other = Value::other();
  EXPECT_EQ(platform::readDict(&other), nullptr);
  EXPECT_NE(platform::readList(&list), nullptr);
  EXPECT_EQ(platform::readList(&dict), nullptr);
  ASSERT_NE(platform::readString(&text), nullptr);
  EXPECT_EQ(*platform::readString(&text), "Width");
}

TEST(ValueReadings, FindMatchesKeysExactly) {
  Value::Dict bounds{{"Width", 61}, {"height", 61}};
  EXPECT_NE(platform::find(bounds, "Width"), nullptr);
  EXPECT_EQ(platform::find(bounds, "Height"), nullptr);
  EXPECT_EQ(platform::find(bounds, "width"), nullptr);
}

TEST(ValueReadings, DeferredValueIsComputedOnceAndOnlyWhenRead) {
  int computed = 0;
  Value lazy = Value::deferred([&computed] {
    ++computed;
    return Value(Value::Dict{{"Width", 61.5}});
  });
  Value copy = lazy;  // copies share the one computation
  EXPECT_EQ(computed, 0);
  const Value::Dict* first = platform::readDict(&lazy);
  const Value::Dict* second = platform::readDict(&copy);
  EXPECT_EQ(computed, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(platform::readNumber(platform::find(*first, "Width")), 61.5);
}

}  // namespace
