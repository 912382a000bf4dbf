// The kind a Value holds, by name, so a table of conversions can say what it expects.
#pragma once

#include <string>
#include <type_traits>
#include <variant>

#include "platform/value.h"

inline std::string kindOf(const platform::Value& value) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>)
          return "bool";
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return "int64";
        else if constexpr (std::is_same_v<T, std::uint64_t>)
          return "uint64";
        else if constexpr (std::is_same_v<T, double>)
          return "double";
        else if constexpr (std::is_same_v<T, std::string>)
          return "string";
        else if constexpr (std::is_same_v<T, platform::Value::List>)
          return "list";
        else if constexpr (std::is_same_v<T, platform::Value::Dict>)
          return "dict";
        else if constexpr (std::is_same_v<T, platform::Value::Other>)
          return "other";
        else
          return "deferred";
      },
      platform::resolved(value).data);
}
