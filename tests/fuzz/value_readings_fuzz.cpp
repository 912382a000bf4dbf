// Fuzzes the readings of Value by kind, and the window rule over them, with trees of every kind
// built from the input: integers at and past each range's edge, every double bit pattern
// (NaN, infinities, subnormals), dictionaries with and without the window keys, deferred values.
#include <cmath>
#include <cstdint>
#include <string>

#include "activeprobe/report_line.h"
#include "activeprobe/shown_window.h"
#include "fuzz_input.h"
#include "platform/platform.h"
#include "platform/value.h"

namespace {

using platform::Value;

constexpr int kMaxDepth = 5;
constexpr double kTwo63 = 9223372036854775808.0;

std::string keyFrom(fuzz::Input& in) {
  static const char* const kKeys[] = {platform::kWindowOwnerPid, platform::kWindowLayer,
                                      platform::kWindowAlpha,    platform::kWindowBounds,
                                      platform::kBoundsWidth,    platform::kBoundsHeight,
                                      "width",                   ""};
  std::uint8_t choice = in.u8();
  if (choice < 8 * 28) return kKeys[choice % 8];
  return std::string(in.bytes(in.u8() % 16));
}

Value build(fuzz::Input& in, int depth) {
  std::uint8_t tag = in.u8();
  switch (tag % 10) {
    case 0:
      return Value::other();
    case 1:
      return Value(static_cast<bool>(in.u8() & 1));
    case 2:
      return Value(in.take<std::int32_t>());
    case 3:
      return Value(in.take<std::int64_t>());
    case 4:
      return Value(in.take<std::uint64_t>());
    case 5:
      return Value(in.take<double>());
    case 6:
      return Value(std::string(in.bytes(in.u8() % 32)));
    case 7: {
      Value::List list;
      if (depth < kMaxDepth)
        for (int n = in.u8() % 6; n > 0 && !in.empty(); --n) list.push_back(build(in, depth + 1));
      return Value(std::move(list));
    }
    case 8: {
      Value::Dict dict;
      if (depth < kMaxDepth)
        for (int n = in.u8() % 6; n > 0 && !in.empty(); --n) {
          std::string key = keyFrom(in);
          dict.insert_or_assign(std::move(key), build(in, depth + 1));
        }
      return Value(std::move(dict));
    }
    default: {
      if (depth >= kMaxDepth) return Value();
      Value inner = build(in, depth + 1);
      return Value::deferred([inner] { return inner; });
    }
  }
}

// What the readings promise each other, whatever the value.
void checkReadings(const Value& v) {
  auto i32 = platform::readInt32(&v);
  auto i64 = platform::readInt64(&v);
  auto number = platform::readNumber(&v);
  if (i32 && (!i64 || *i64 != *i32)) fuzz::broken();
  if (i64 && number && (*number != static_cast<double>(*i64) ||
                        static_cast<std::int64_t>(*number) != *i64))
    fuzz::broken();
  if (number && std::isfinite(*number) && std::trunc(*number) == *number &&
      *number >= -kTwo63 && *number < kTwo63 && (!i64 || *i64 != static_cast<std::int64_t>(*number)))
    fuzz::broken();
  int kinds = (platform::readDict(&v) != nullptr) + (platform::readList(&v) != nullptr) +
              (platform::readString(&v) != nullptr) + number.has_value();
  if (kinds > 1) fuzz::broken();
  // A deferred value is computed once: a second reading agrees.
  if (platform::readInt64(&v) != i64) fuzz::broken();

  if (const Value::List* list = platform::readList(&v))
    for (const Value& item : *list) checkReadings(item);
  if (const Value::Dict* dict = platform::readDict(&v)) {
    for (const auto& [key, item] : *dict) checkReadings(item);
    bool shown = isShownWindow(*dict, 42);
    if (isShownWindow(*dict, 42) != shown) fuzz::broken();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Value root = build(in, 0);
  checkReadings(root);
  if (platform::readInt32(nullptr) || platform::readNumber(nullptr) || platform::readDict(nullptr))
    fuzz::broken();
  // Whatever the tree, the encoder answers with text or with nothing, never with a fault.
  (void)encodeJson(root);
  return 0;
}
