// Which desktop answers on Linux: asked once, at the first platform call, and kept for the
// process's life. A compositor's own channel is used only in a Wayland session and only when it
// answers; X11 (Xwayland included) answers otherwise, honest but partial under Wayland. Every
// wait before the sentry's input watch is in place happens here, so all of them are bounded:
// the budgets below, in the order the candidates are asked. The list holds the backends this
// build has (platform/linux/CMakeLists.txt); X11 is always among them.
#include <cstdlib>
#include <optional>

#include "chosen_desktop.h"
#include "desktop_backend.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/x11/x11_backend.h"

#if DESKTOP_PROBES_WITH_BUS
#include "bus_desktops.h"
#include "platform/dbus/session_bus.h"
#endif
#if DESKTOP_PROBES_WITH_GNOME
#include "platform/gnome/gnome_backend.h"
#endif
#if DESKTOP_PROBES_WITH_KWIN
#include "platform/kwin/kwin_backend.h"
#endif
#if DESKTOP_PROBES_WITH_SWAY
#include "platform/sway/sway_backend.h"
#endif

namespace platform::linux_desktop {

namespace {

// The probe answers within a second whatever hangs: each wait has its share below, and every
// path through the candidates, its waits summed, leaves kOwnWorkMs of the second for the
// process's own work (start, /proc reads, the line, exit). sway's socket is tried without waiting
// (a local connect either succeeds or is refused at once), and sway then has kSwayQueryMs for its
// tree. The bus has kBusChoiceMs for connect, authentication and every desktop's question
// together. A chosen GNOME has its answer from that round already, and kShellCallMs to ask again
// only when it did not come in time; the share its old second call took is left free, so a shell
// that stops answering costs the probe less. A chosen KWin has kKwinQueryMs for its whole query.
// Where sway or KWin name X11 windows, Xwayland is asked their owners within kXwaylandOwnersMs.
// When no compositor answers, X11 follows with its own budget (kRunBudgetNs in
// platform/x11/probe_session.h, mirrored here as kX11RunMs).
constexpr int kSecondMs = 1000;
constexpr int kOwnWorkMs = 50;
constexpr int kSwayQueryMs = 500;
constexpr int kBusChoiceMs = 150;
constexpr int kShellCallMs = 250;
constexpr int kKwinQueryMs = 400;
constexpr int kXwaylandOwnersMs = 250;
constexpr int kX11RunMs = 800;
static_assert(kSwayQueryMs + kXwaylandOwnersMs + kOwnWorkMs <= kSecondMs, "sway");
static_assert(kBusChoiceMs + kShellCallMs + kOwnWorkMs <= kSecondMs, "GNOME");
static_assert(kBusChoiceMs + kKwinQueryMs + kXwaylandOwnersMs + kOwnWorkMs <= kSecondMs, "KWin");
static_assert(kBusChoiceMs + kX11RunMs + kOwnWorkMs <= kSecondMs,
              "X11 after the bus (GNOME without our extension, no compositor answering)");
using platform::posix::kNsPerMs;

const DesktopBackend kX11 = {
    x11::frontmostApplication, x11::copyOnScreenWindowList,
    x11::pressedMouseButtons,  x11::watchDrags,
    x11::changeCount,          x11::changeCountAtPress,
};

#if DESKTOP_PROBES_WITH_GNOME
const DesktopBackend kGnome = {
    [] { return gnome::frontmostApplication(kShellCallMs); },
    gnome::copyOnScreenWindowList,
    gnome::pressedMouseButtons,
    gnome::watchDrags,
    gnome::changeCount,
    gnome::changeCountAtPress,
};

// GNOME's shell runs but our extension does not answer (not enabled yet, the screen locked): the
// probe reads Xwayland, and the sentry still follows the shell, where the extension may appear
// at any time.
const DesktopBackend kGnomeWithoutExtension = {
    kX11.frontmostApplication, kX11.copyOnScreenWindowList, gnome::pressedMouseButtons,
    gnome::watchDrags,         gnome::changeCount,          gnome::changeCountAtPress,
};
#endif

// sway and KWin tell the probe; neither tells anyone of the mouse, so drags are seen through
// Xwayland, as on X11.
#if DESKTOP_PROBES_WITH_SWAY
const DesktopBackend kSway = {
    [] { return sway::frontmostApplication(kSwayQueryMs, kXwaylandOwnersMs); },
    sway::copyOnScreenWindowList,
    kX11.pressedMouseButtons,
    kX11.watchDrags,
    kX11.changeCount,
    kX11.changeCountAtPress,
};
#endif

#if DESKTOP_PROBES_WITH_KWIN
const DesktopBackend kKwin = {
    [] { return kwin::frontmostApplication(kKwinQueryMs, kXwaylandOwnersMs); },
    [] { return kwin::copyOnScreenWindowList(kKwinQueryMs, kXwaylandOwnersMs); },
    kX11.pressedMouseButtons,
    [] {
      kwin::dropConnection();
      kX11.watchDrags();
    },
    kX11.changeCount,
    kX11.changeCountAtPress,
};
#endif

[[maybe_unused]] bool inWaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && *display;
}

#if DESKTOP_PROBES_WITH_BUS
// Asked only when a candidate needs it: not outside Wayland, nor on sway.
std::optional<BusDesktops> busAnswers;

BusDesktops& bus() {
  if (!busAnswers)
    busAnswers = openBusAndAskDesktops(platform::posix::monotonicNowNs() + kBusChoiceMs * kNsPerMs);
  return *busAnswers;
}

#else
struct BusDesktops {};
#endif

struct Candidate {
  // Whether the desktop answers; a check that opens a channel of its own (sway's socket) keeps it
  // for its backend, and says so in its name.
  bool (*answers)();
  const DesktopBackend* backend;
  // Hands the bus connection over to the backend; null when the backend uses none.
  void (*handOverBus)(BusDesktops&);
};

// First that answers wins; X11 always does.
const Candidate kCandidates[] = {
#if DESKTOP_PROBES_WITH_SWAY
    {[] { return inWaylandSession() && sway::keepSocketConnection(); }, &kSway, nullptr},
#endif
#if DESKTOP_PROBES_WITH_GNOME
    {[] { return inWaylandSession() && !bus().extension.empty(); }, &kGnome,
     [](BusDesktops& b) {
       gnome::keepShellConnection(b.conn, b.extension, std::move(b.focusedWindows));
     }},
    {[] { return inWaylandSession() && !bus().gnomeShell.empty(); }, &kGnomeWithoutExtension,
     [](BusDesktops& b) { gnome::keepShellConnection(b.conn, "", nullptr); }},
#endif
#if DESKTOP_PROBES_WITH_KWIN
    {[] { return inWaylandSession() && !bus().kwin.empty(); }, &kKwin,
     [](BusDesktops& b) { kwin::useCompositor(b.conn, b.kwin); }},
#endif
    {[] { return true; }, &kX11, nullptr},
};

const DesktopBackend& choose() {
  for (const Candidate& c : kCandidates) {
    if (!c.answers()) continue;
#if DESKTOP_PROBES_WITH_BUS
    if (busAnswers && c.handOverBus) {
      c.handOverBus(*busAnswers);
      busAnswers->conn = nullptr;
    } else if (busAnswers) {
      dbus::closeSessionBus(busAnswers->conn);
    }
#endif
    return *c.backend;
  }
  return kX11;
}

}  // namespace

const DesktopBackend& chosenBackend() {
  static const DesktopBackend& chosen = choose();
  return chosen;
}

const char* chosenDesktopName() {
  const DesktopBackend* chosen = &chosenBackend();
#if DESKTOP_PROBES_WITH_SWAY
  if (chosen == &kSway) return "sway";
#endif
#if DESKTOP_PROBES_WITH_GNOME
  if (chosen == &kGnome) return "gnome";
  if (chosen == &kGnomeWithoutExtension) return "gnome-without-extension";
#endif
#if DESKTOP_PROBES_WITH_KWIN
  if (chosen == &kKwin) return "kwin";
#endif
  return "x11";
}

}  // namespace platform::linux_desktop
