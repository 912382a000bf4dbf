// Value: the dictionary/list/number/string tree that window descriptions travel as, read by kind.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

struct Value;

// A value computed on first reading and kept; lets a backend skip work nobody looks at.
struct DeferredValue {
  std::function<Value()> compute;
  std::unique_ptr<Value> cached;
};

struct Value {
  // Anything no reading accepts: a date, data, a dictionary with other than string keys.
  struct Other {
    bool operator==(const Other&) const = default;
  };
  using List = std::vector<Value>;
  using Dict = std::map<std::string, Value, std::less<>>;

  // Integers keep their integral kind; uint64 holds only values above the int64 range.
  std::variant<Other, bool, std::int64_t, std::uint64_t, double, std::string, List, Dict,
               std::shared_ptr<DeferredValue>>
      data;

  Value() = default;
  Value(bool b) : data(b) {}
  Value(std::int32_t n) : data(std::int64_t{n}) {}
  Value(std::int64_t n) : data(n) {}
  Value(std::uint64_t n);
  Value(double d) : data(d) {}
  Value(const char* s) : data(std::string(s)) {}
  Value(std::string s) : data(std::move(s)) {}
  Value(List l) : data(std::move(l)) {}
  Value(Dict d) : data(std::move(d)) {}

  static Value other() { return Value(); }
  static Value deferred(std::function<Value()> compute);
};

// The value itself, with a deferred one computed (once) and followed.
const Value& resolved(const Value& v);

// The entry under key, or null when absent.
const Value* find(const Value::Dict& dict, std::string_view key);

// Readings by kind: a null value or one of another kind reads as nothing.
std::optional<std::int32_t> readInt32(const Value* v);
std::optional<std::int64_t> readInt64(const Value* v);
std::optional<double> readNumber(const Value* v);
const Value::Dict* readDict(const Value* v);
const Value::List* readList(const Value* v);
const std::string* readString(const Value* v);

}  // namespace platform
