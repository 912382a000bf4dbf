// What every entry point of the Windows backend does before it asks the system anything.
#pragma once

namespace platform::windows {

// The first call makes the process per-monitor DPI aware, so bounds come in physical pixels
// whatever the scaling of the monitor a window is on, and keeps the system from showing error
// boxes for the tools: they must never bring up a window of their own.
void enterBackend();

}  // namespace platform::windows
