// The probe's one pass: frontmost application, window test, report line.
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern platform::AppRef app;
extern std::int32_t pid;
extern bool shown;
extern platform::Value out;

// Performs the whole run and returns the exit status, always 0.
int runProbe();
