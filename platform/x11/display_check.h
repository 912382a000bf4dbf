// Whether DISPLAY names an X server that accepts us, for sightcheck: connects and lets go.
#pragma once

#include "platform/posix/deadline.h"

namespace platform::x11 {

// True when the server sent its setup by the deadline.
bool displayAccepts(platform::posix::Deadline deadline);

}  // namespace platform::x11
