// Which desktop answers on Linux: asked once, at the first platform call, and kept for the
// process's life. A compositor's own channel is used only in a Wayland session and only when it
// answers; X11 (Xwayland included) answers otherwise, honest but partial under Wayland. Every
// wait before the sentry's input watch is in place happens here, so all of them are bounded:
// the budgets below, in the order the candidates are asked. The list holds the backends this
// build has (platform/linux/CMakeLists.txt); X11 is always among them.
#include <chrono>
#include <cstdlib>
#include <optional>

#include "chosen_desktop.h"
#include "desktop_backend.h"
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
#if DESKTOP_PROBES_WITH_HYPRLAND
#include "platform/hyprland/hyprland_backend.h"
#endif

namespace platform::linux_desktop {

namespace {

// The probe answers within a second whatever hangs: each wait has its share below, and every
// path through the candidates, its waits summed, leaves kOwnWork of the second for the process's
// own work (start, /proc reads, the line, exit). sway's socket is tried without waiting (a local
// connect either succeeds or is refused at once), and sway then has kSwayQuery for its tree.
// Hyprland's socket is tried the same way, and Hyprland then has kHyprlandQuery for its three
// requests together. The bus has kBusChoice for connect, authentication and every desktop's question together. A chosen
// GNOME has its answer from that round already, and kShellCall to ask again only when it did not
// come in time; the share its old second call took is left free, so a shell that stops answering
// costs the probe less. A chosen KWin has kKwinQuery for its whole query. Where sway, Hyprland or
// KWin name X11 windows, Xwayland is asked their owners within kXwaylandOwners more. When no compositor
// answers, X11 has kX11Run for its whole run, its connection included. Each share is a deadline
// counted from the start of its step (posix/deadline.h), so the sums below bound the second.
using std::chrono::milliseconds;
constexpr milliseconds kSecond{1000};
constexpr milliseconds kOwnWork{50};
constexpr milliseconds kSwayQuery{500};
constexpr milliseconds kHyprlandQuery{500};
constexpr milliseconds kBusChoice{150};
constexpr milliseconds kShellCall{250};
constexpr milliseconds kKwinQuery{400};
constexpr milliseconds kXwaylandOwners{250};
constexpr milliseconds kX11Run{800};

constexpr DesktopBackend kX11 = {
    x11::frontmostApplication, x11::copyOnScreenWindowList,
    x11::pressedMouseButtons,  x11::watchDrags,
    x11::changeCount,          x11::changeCountAtPress,
    kX11Run,
};

#if DESKTOP_PROBES_WITH_GNOME
constexpr DesktopBackend kGnome = {
    gnome::frontmostApplication, windowsFromTheAnswer, gnome::pressedMouseButtons,
    gnome::watchDrags,           gnome::changeCount,   gnome::changeCountAtPress,
    kShellCall,
};

// GNOME's shell runs but our extension does not answer (not enabled yet, the screen locked): the
// probe reads Xwayland, and the sentry still follows the shell, where the extension may appear
// at any time.
constexpr DesktopBackend kGnomeWithoutExtension = {
    kX11.frontmostApplication, kX11.copyOnScreenWindowList, gnome::pressedMouseButtons,
    gnome::watchDrags,         gnome::changeCount,          gnome::changeCountAtPress,
    kX11.desktopShare,
};
#endif

// sway and Hyprland tell the probe, and no one of the mouse, so drags are seen through Xwayland,
// as on X11.
#if DESKTOP_PROBES_WITH_SWAY
constexpr DesktopBackend kSway = {
    sway::frontmostApplication, windowsFromTheAnswer, kX11.pressedMouseButtons,
    kX11.watchDrags,            kX11.changeCount,     kX11.changeCountAtPress,
    kSwayQuery,                 kXwaylandOwners,
};
#endif

#if DESKTOP_PROBES_WITH_HYPRLAND
constexpr DesktopBackend kHyprland = {
    hyprland::frontmostApplication, windowsFromTheAnswer, kX11.pressedMouseButtons,
    kX11.watchDrags,                kX11.changeCount,     kX11.changeCountAtPress,
    kHyprlandQuery,                 kXwaylandOwners,
};
#endif

#if DESKTOP_PROBES_WITH_KWIN
// KWin's sentry follows our module when it answers (and when it appears later), beside Xwayland.
constexpr DesktopBackend kKwin = {
    kwin::frontmostApplication, windowsFromTheAnswer, kwin::pressedMouseButtons,
    kwin::watchDrags,           kwin::changeCount,    kwin::changeCountAtPress,
    kKwinQuery,                 kXwaylandOwners,
};
// The same without our module answering (absent, disabled, refused by this KWin, another
// version): the script answers the probe, and the sentry still follows the module's name.
constexpr DesktopBackend kKwinWithoutModule = kKwin;
#endif

// Each path's waits, as the tables above hold them.
constexpr milliseconds probeWaits(const DesktopBackend& b) { return b.desktopShare + b.ownersShare; }
static_assert(kX11Run + kOwnWork <= kSecond, "X11 alone");
static_assert(kBusChoice + probeWaits(kX11) + kOwnWork <= kSecond,
              "X11 after the bus (GNOME without our extension, no compositor answering)");
#if DESKTOP_PROBES_WITH_GNOME
static_assert(kBusChoice + probeWaits(kGnome) + kOwnWork <= kSecond, "GNOME");
static_assert(kBusChoice + probeWaits(kGnomeWithoutExtension) + kOwnWork <= kSecond,
              "GNOME without our extension");
#endif
#if DESKTOP_PROBES_WITH_SWAY
static_assert(probeWaits(kSway) + kOwnWork <= kSecond, "sway");
#endif
#if DESKTOP_PROBES_WITH_HYPRLAND
static_assert(probeWaits(kHyprland) + kOwnWork <= kSecond, "Hyprland");
#endif
#if DESKTOP_PROBES_WITH_KWIN
static_assert(kBusChoice + probeWaits(kKwin) + kOwnWork <= kSecond, "KWin");
#endif

[[maybe_unused]] bool inWaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && *display;
}

#if DESKTOP_PROBES_WITH_BUS
// Asked only when a candidate needs it: not outside Wayland, nor on sway or Hyprland.
std::optional<BusDesktops> busAnswers;

BusDesktops& bus() {
  if (!busAnswers)
    busAnswers = openBusAndAskDesktops(Deadline::in(kBusChoice));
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
    {[] { return inWaylandSession() && sway::keepConnection(); }, &kSway, nullptr},
#endif
#if DESKTOP_PROBES_WITH_HYPRLAND
    {[] { return inWaylandSession() && hyprland::keepConnection(); }, &kHyprland, nullptr},
#endif
#if DESKTOP_PROBES_WITH_GNOME
    {[] { return inWaylandSession() && !bus().extension.empty(); }, &kGnome,
     [](BusDesktops& b) {
       gnome::keepConnection(b.conn, b.extension, std::move(b.focusedWindows));
     }},
    {[] { return inWaylandSession() && !bus().gnomeShell.empty(); }, &kGnomeWithoutExtension,
     [](BusDesktops& b) { gnome::keepConnection(b.conn, "", nullptr); }},
#endif
#if DESKTOP_PROBES_WITH_KWIN
    {[] { return inWaylandSession() && !bus().kwin.empty() && bus().kwinModuleFocused; }, &kKwin,
     [](BusDesktops& b) { kwin::keepConnection(b.conn, b.kwin, std::move(b.kwinModuleFocused)); }},
    {[] { return inWaylandSession() && !bus().kwin.empty(); }, &kKwinWithoutModule,
     [](BusDesktops& b) { kwin::keepConnection(b.conn, b.kwin, nullptr); }},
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
#if DESKTOP_PROBES_WITH_HYPRLAND
  if (chosen == &kHyprland) return "hyprland";
#endif
#if DESKTOP_PROBES_WITH_GNOME
  if (chosen == &kGnome) return "gnome";
  if (chosen == &kGnomeWithoutExtension) return "gnome-without-extension";
#endif
#if DESKTOP_PROBES_WITH_KWIN
  if (chosen == &kKwin) return "kwin";
  if (chosen == &kKwinWithoutModule) return "kwin-without-module";
#endif
  return "x11";
}

}  // namespace platform::linux_desktop
