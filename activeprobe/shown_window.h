// The shown-window rule: does a process show an ordinary, visible window bigger than 60 x 60?
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/value.h"

bool isShownWindow(const platform::Value::Dict& window, std::int32_t ownerPid);
// The window list is asked for app, the frontmost application whose process ownerPid is.
bool hasShownWindow(const platform::RunningApp& app, std::int32_t ownerPid);
