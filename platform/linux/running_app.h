// The running application on Linux, as every desktop backend there knows it.
#pragma once

#include <cstdint>

namespace platform {

struct RunningApp {
  std::uint32_t x11Window = 0;  // the X11 backend's active window; 0 elsewhere
  std::int32_t pid = -1;
};

}  // namespace platform
