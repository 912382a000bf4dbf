// Once per process: DPI awareness and no system error boxes.
#include "entry.h"

#include <windows.h>

namespace platform::windows {

void enterBackend() {
  static const bool entered = [] {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // Fails only when a manifest or an earlier call already chose; then that choice stands.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    return true;
  }();
  (void)entered;
}

}  // namespace platform::windows
