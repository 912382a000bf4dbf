// The running application on Linux, as every desktop backend there knows it: what the frontmost
// query found, which is all the window list then reads; and the deadlines that query is given.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/posix/deadline.h"
#include "platform/value.h"

namespace platform {

namespace linux_desktop {

using posix::Deadline;

// When the probe's questions must be answered: the desktop's own, then (sway, KWin) Xwayland's
// owners of the X11 windows it names. Both are counted from the frontmost call.
struct ProbeDeadlines {
  Deadline desktop;
  Deadline owners;
};

}  // namespace linux_desktop

struct RunningApp {
  std::int32_t pid = -1;
  // The run's deadline, which the window list keeps to as well.
  posix::Deadline deadline;
  // The app's windows, front to back, where the answer that named the app described them (GNOME,
  // KWin, sway: these desktops describe no other process's windows).
  Value::List windows;
  // A backend that asks for the windows only when the list is wanted (X11) makes its apps of a type
  // of its own, derived from this one, that keeps what its frontmost query learnt for that
  // question; this names the backend, so it reads back only its own. Null elsewhere.
  const void* madeBy = nullptr;
};

namespace linux_desktop {

// The app whose process pid is, carrying the windows the desktop's answer described and the run's
// deadline.
AppRef appOfProcess(std::int32_t pid, Deadline deadline, Value::List windows = {});

}  // namespace linux_desktop

}  // namespace platform
