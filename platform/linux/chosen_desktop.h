// Which desktop the choice made, by name, for a program that reports it (sightcheck).
#pragma once

namespace platform::linux_desktop {

// The candidate chosenBackend() took (choosing it if no call has yet): "sway", "hyprland", "gnome",
// "gnome-without-extension", "kwin" (our KWin module answering), "kwin-without-module" or
// "x11".
const char* chosenDesktopName();

}  // namespace platform::linux_desktop
