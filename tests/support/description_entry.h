// Reading one entry of a window description, as every backend's tests do.
#pragma once

#include "platform/value.h"

namespace testsupport {

// The value under key; absent when the description is no dictionary or has no such key.
inline const platform::Value* entry(const platform::Value& description, const char* key) {
  const platform::Value::Dict* dict = platform::readDict(&description);
  return dict ? platform::find(*dict, key) : nullptr;
}

}  // namespace testsupport
