// The running application on Windows: a process, found through the window in front.
#pragma once

#include <cstdint>

namespace platform {

struct RunningApp {
  std::int32_t pid = -1;
};

}  // namespace platform
