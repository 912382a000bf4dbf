// The shown-window rule: does a process show an ordinary, visible window bigger than 60 x 60?
#pragma once

#include <cstdint>

#include "platform/value.h"

bool isShownWindow(const platform::Value::Dict& window, std::int32_t ownerPid);
bool hasShownWindow(std::int32_t ownerPid);
