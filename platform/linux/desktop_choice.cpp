// Which desktop answers on Linux: asked once, at the first platform call, and kept for the
// process's life. A compositor's own channel is used only in a Wayland session and only when it
// answers; X11 (Xwayland included) answers otherwise, honest but partial under Wayland.
#include <cstdlib>

#include "desktop_backend.h"
#include "platform/gnome/gnome_backend.h"
#include "platform/kwin/kwin_backend.h"
#include "platform/sway/sway_backend.h"
#include "platform/x11/x11_backend.h"

namespace platform::linux_layer {

namespace {

x11::Pasteboard* x11Board = nullptr;

const DesktopBackend kX11 = {
    x11::frontmostApplication,
    x11::copyOnScreenWindowList,
    x11::pressedMouseButtons,
    [] { x11Board = x11::dragPasteboard(); },
    [] { return x11::changeCount(x11Board ? x11Board : x11::dragPasteboard()); },
};

const DesktopBackend kGnome = {
    gnome::frontmostApplication, gnome::copyOnScreenWindowList,
    gnome::pressedMouseButtons,  gnome::watchDrags,
    gnome::changeCount,
};

// sway and KWin tell the probe; neither tells anyone of the mouse, so drags are seen through
// Xwayland, as on X11.
const DesktopBackend kSway = {
    sway::frontmostApplication, sway::copyOnScreenWindowList, kX11.pressedMouseButtons,
    kX11.watchDrags,            kX11.changeCount,
};

const DesktopBackend kKwin = {
    kwin::frontmostApplication, kwin::copyOnScreenWindowList,
    kX11.pressedMouseButtons,   kX11.watchDrags,
    kX11.changeCount,
};

bool inWaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && *display;
}

struct Candidate {
  bool (*answers)();
  const DesktopBackend* backend;
};

// First that answers wins; X11 always does.
const Candidate kCandidates[] = {
    {[] { return inWaylandSession() && sway::socketAnswers(); }, &kSway},
    {[] { return inWaylandSession() && gnome::channelAnswers(); }, &kGnome},
    {[] { return inWaylandSession() && kwin::compositorAnswers(); }, &kKwin},
    {[] { return true; }, &kX11},
};

const DesktopBackend& choose() {
  for (const Candidate& c : kCandidates)
    if (c.answers()) return *c.backend;
  return kX11;
}

}  // namespace

const DesktopBackend& chosenBackend() {
  static const DesktopBackend& chosen = choose();
  return chosen;
}

}  // namespace platform::linux_layer
