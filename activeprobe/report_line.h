// The probe's report line: compact JSON of a Value, then a UTF-8 check before it is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

// Compact JSON text of v, every "/" escaped; absent when v holds something JSON cannot say.
std::optional<std::string> encodeJson(const platform::Value& v);

bool isValidUtf8(std::string_view bytes);
