// What each Linux desktop backend answers; the layer picks one of them per process.
//
// Every backend folder (platform/<backend>/, namespace platform::<backend>) has the same shape,
// so one concern reads the same across backends:
//   <backend>_backend.h        the operations this table takes from it, and keepConnection: the
//                              check that opens its channel (sway) or takes the choice's over
//                              (GNOME, KWin)
//   state.h                    all it keeps between calls: one struct, one per process
//   connection.h/.cpp          reaching the desktop: its channel, its calls under a deadline
//   queries.cpp                the probe's questions: the frontmost application, carrying what
//                              the window list reads (platform/linux_shared/running_app.h)
//   reply_decoding.h/.cpp      the desktop's replies read into plain structs, bad ones refused
//   window_description.h/.cpp  a decoded window as the shared WindowFacts (linux_shared/
//                              window_facts.h), its layer through window_layer.h (no layer
//                              numbers of its own)
//   drag_watch.cpp             the sentry's buttons and drag count, where it has its own
// A file for what only one backend has is named for what it holds (sway's xwayland_owners, GNOME's
// shell_interface.h, KWin's query script, X11's atoms and property reads).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "platform/posix/deadline.h"
#include "platform/linux_shared/running_app.h"

// Which backends this build holds besides X11 (platform/linux/CMakeLists.txt, WITH_<BACKEND>).
#if !defined(DESKTOP_PROBES_WITH_SWAY) || !defined(DESKTOP_PROBES_WITH_HYPRLAND) || \
    !defined(DESKTOP_PROBES_WITH_GNOME) || \
    !defined(DESKTOP_PROBES_WITH_KWIN)
#error "the build names the desktop backends it holds"
#endif
#define DESKTOP_PROBES_WITH_BUS (DESKTOP_PROBES_WITH_GNOME || DESKTOP_PROBES_WITH_KWIN)

namespace platform::linux_desktop {

// One shape for every backend: none needs an adapter to fill it.
struct DesktopBackend {
  // The app the desktop names frontmost, carrying what the window list reads (running_app.h).
  AppRef (*frontmostApplication)(const ProbeDeadlines& by);
  // That app's on-screen windows, within the deadline it carries.
  std::optional<Value> (*copyOnScreenWindowList)(const RunningApp& app);
  std::uint64_t (*pressedMouseButtons)();
  // Called once by dragPasteboard(): starts whatever watch the change count needs.
  void (*watchDrags)();
  std::int64_t (*changeCount)();
  // The count at the press in progress, where the backend saw it begin (platform.h).
  std::optional<std::int64_t> (*changeCountAtPress)();
  // The probe's shares of its second (desktop_choice.cpp), which ProbeDeadlines are made of.
  std::chrono::milliseconds desktopShare{0};
  std::chrono::milliseconds ownersShare{0};
};

// The window list of a desktop whose answer described the app's windows already.
std::optional<Value> windowsFromTheAnswer(const RunningApp& app);

// The backend that answers in this process, chosen at the first call and kept.
const DesktopBackend& chosenBackend();

}  // namespace platform::linux_desktop
