// The running application on Linux, as every desktop backend there knows it.
#pragma once

#include <cstdint>

namespace platform {

struct RunningApp {
  std::int32_t pid = -1;
};

}  // namespace platform
