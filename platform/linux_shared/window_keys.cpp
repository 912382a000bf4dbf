// The keys of a window description, the same for every Linux desktop backend.
#include "platform/platform.h"

namespace platform {

// Short enough for the string's inline buffer: a long list builds four keys per window.
const char* const kWindowOwnerPid = "ownerPID";
const char* const kWindowLayer = "layer";
const char* const kWindowAlpha = "alpha";
const char* const kWindowBounds = "bounds";

}  // namespace platform
