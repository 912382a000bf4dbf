// What a companion of ours inside the compositor tells its watchers: Watch()'s reply and
// PointerChanged, (bt). Plain, so interface headers can name it without libdbus.
#pragma once

#include <cstdint>

namespace platform::dbus {

struct PointerReading {
  bool primaryDown = false;
  std::uint64_t dragCount = 0;
};

}  // namespace platform::dbus
