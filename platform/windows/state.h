// All the Windows backend keeps between calls: one struct, one per process.
#pragma once

#include <cstdint>

namespace platform::windows {

struct State {
  // The sentry's drag watch (drag_watch.cpp).
  bool primaryWasDown = false;
  std::uint32_t pressThread = 0;  // the thread owning the window under the pointer at the press
  bool dragLoopSeen =
      false;  // the last reading during a press found OLE's drag loop holding the mouse
  std::int64_t dragCount = 0;
};

State& state();

}  // namespace platform::windows
