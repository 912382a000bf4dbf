// The reasons sightcheck gives for what the tools cannot see: stable strings a host maps to advice
// (README.md beside this file says what each means and what helps).
#pragma once

namespace sightcheck::reason {

// GNOME on Wayland: our extension, as the shell's own extensions interface and the disk tell.
inline constexpr const char* kExtensionNotInstalled = "gnome-extension-not-installed";
inline constexpr const char* kExtensionDisabled = "gnome-extension-disabled";
inline constexpr const char* kExtensionOutOfDate = "gnome-extension-out-of-date";
inline constexpr const char* kExtensionError = "gnome-extension-error";
inline constexpr const char* kExtensionNeedsLogin = "gnome-extension-needs-login";
inline constexpr const char* kUserExtensionsDisabled = "gnome-user-extensions-disabled";
inline constexpr const char* kExtensionNotAnswering = "gnome-extension-not-answering";

// KDE Plasma on Wayland: our KWin module, as KWin's connection on the bus, the disk and the
// user's kwinrc tell.
inline constexpr const char* kKwinModuleNotInstalled = "kwin-module-not-installed";
inline constexpr const char* kKwinModuleDisabled = "kwin-module-disabled";
// Installed and on, yet KWin holds no module name: refused (built for another KWin release) or
// installed since KWin started.
inline constexpr const char* kKwinModuleNotLoaded = "kwin-module-not-loaded";
inline constexpr const char* kKwinModuleOtherVersion = "kwin-module-other-version";
inline constexpr const char* kKwinModuleNotAnswering = "kwin-module-not-answering";

// sway, Hyprland and KWin tell no client of the mouse: the sentry reads Xwayland's drags only.
inline constexpr const char* kNativeDragsUnseen = "native-drags-unseen";
// A Wayland compositor none of our backends speaks: both tools read Xwayland only.
inline constexpr const char* kCompositorThroughXwayland = "compositor-through-xwayland";
// A Wayland session without a reachable Xwayland, where the tools would read it.
inline constexpr const char* kXwaylandUnreachable = "xwayland-unreachable";
// Neither DISPLAY nor WAYLAND_DISPLAY: no desktop to read.
inline constexpr const char* kNoDisplay = "no-display";
// An X11 session whose server does not accept us in time.
inline constexpr const char* kX11Unreachable = "x11-display-unreachable";
// A Wayland session whose session bus does not answer: GNOME and KWin cannot be asked.
inline constexpr const char* kSessionBusUnreachable = "session-bus-unreachable";

}  // namespace sightcheck::reason
