// X11: the on-screen top-level windows as descriptions. (stub, being built)
#include "platform/platform.h"

namespace platform {

const char* const kWindowOwnerPid = "kCGWindowOwnerPID";
const char* const kWindowLayer = "kCGWindowLayer";
const char* const kWindowAlpha = "kCGWindowAlpha";
const char* const kWindowBounds = "kCGWindowBounds";

std::optional<Value> copyOnScreenWindowList() { return std::nullopt; }

}  // namespace platform
