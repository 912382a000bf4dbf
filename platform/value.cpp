// Readings of a Value by kind; a value of the wrong kind is simply no reading.
#include "value.h"

#include <cmath>
#include <limits>

namespace platform {

Value::Value(std::uint64_t n) {
  if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    data = static_cast<std::int64_t>(n);
  else
    data = n;
}

Value Value::deferred(std::function<Value()> compute) {
  Value v;
  v.data = std::make_shared<DeferredValue>(DeferredValue{std::move(compute), nullptr});
  return v;
}

const Value& resolved(const Value& v) {
  const Value* at = &v;
  while (auto* cell = std::get_if<std::shared_ptr<DeferredValue>>(&at->data)) {
    DeferredValue& d = **cell;
    if (!d.cached) d.cached = std::make_unique<Value>(d.compute ? d.compute() : Value());
    at = d.cached.get();
  }
  return *at;
}

const Value* find(const Value::Dict& dict, std::string_view key) {
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : &it->second;
}

namespace {

// A whole double inside [lo, hi), with both bounds powers of two so they are exact doubles.
std::optional<std::int64_t> wholeIn(double d, double lo, double hi) {
  if (!std::isfinite(d) || std::trunc(d) != d || d < lo || d >= hi) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

}  // namespace

std::optional<std::int64_t> readInt64(const Value* v) {
  if (!v) return std::nullopt;
  const Value& r = resolved(*v);
  if (auto* i = std::get_if<std::int64_t>(&r.data)) return *i;
  if (auto* d = std::get_if<double>(&r.data)) return wholeIn(*d, -kTwo63, kTwo63);
  return std::nullopt;  // uint64 holds only values past the int64 range
}

std::optional<std::int32_t> readInt32(const Value* v) {
  auto n = readInt64(v);
  if (!n || *n < std::numeric_limits<std::int32_t>::min() ||
      *n > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*n);
}

std::optional<double> readNumber(const Value* v) {
  if (!v) return std::nullopt;
  const Value& r = resolved(*v);
  if (auto* d = std::get_if<double>(&r.data)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&r.data)) {
    double d = static_cast<double>(*i);
    // 2^63 is where the conversion back would overflow.
    if (d >= kTwo63 || static_cast<std::int64_t>(d) != *i) return std::nullopt;
    return d;
  }
  if (auto* u = std::get_if<std::uint64_t>(&r.data)) {
    double d = static_cast<double>(*u);
    if (d >= kTwo64 || static_cast<std::uint64_t>(d) != *u) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

const Value::Dict* readDict(const Value* v) {
  return v ? std::get_if<Value::Dict>(&resolved(*v).data) : nullptr;
}

const Value::List* readList(const Value* v) {
  return v ? std::get_if<Value::List>(&resolved(*v).data) : nullptr;
}

const std::string* readString(const Value* v) {
  return v ? std::get_if<std::string>(&resolved(*v).data) : nullptr;
}

}  // namespace platform
