// Whether DISPLAY names an X server that accepts us, for sightcheck: connects and lets go.
#pragma once

#include <cstdint>

namespace platform::x11 {

// True when the server sent its setup by deadlineNs (monotonic).
bool displayAccepts(std::int64_t deadlineNs);

}  // namespace platform::x11
