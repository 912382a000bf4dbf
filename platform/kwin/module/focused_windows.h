// The probe's question, answered inside KWin: the active window's process and that process's
// windows, the same fields and rules as platform/kwin/query_script.js. Each window travels as
// (u flags, u x11Window, d opacity, d width, d height); the flags are below.
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>

namespace desktopprobes {

// Window flags. kX11: an Xwayland window, whose owner is Xwayland's to say, never _NET_WM_PID.
namespace flag {

inline constexpr uint kActive = 1u << 0;
inline constexpr uint kX11 = 1u << 1;
inline constexpr uint kNormal = 1u << 2;
inline constexpr uint kDialog = 1u << 3;
inline constexpr uint kDock = 1u << 4;
inline constexpr uint kSplash = 1u << 5;
inline constexpr uint kUtility = 1u << 6;
inline constexpr uint kToolbar = 1u << 7;
inline constexpr uint kMenu = 1u << 8;
inline constexpr uint kNotification = 1u << 9;
inline constexpr uint kPopup = 1u << 10;
inline constexpr uint kKeepAbove = 1u << 11;
inline constexpr uint kKeepBelow = 1u << 12;
inline constexpr uint kMinimized = 1u << 13;
inline constexpr uint kOnCurrentDesktop = 1u << 14;   // or on all
inline constexpr uint kOnCurrentActivity = 1u << 15;  // or on all, or none running
}  // namespace flag

struct ProbeWindow {
  uint flags = 0;
  uint x11Window = 0;  // its X11 id, for an X11 window
  double opacity = 1;
  double width = 0;  // of the frame, not the buffer (which holds client-side shadows)
  double height = 0;
};

// The answer: pid 0 when no window is active or it has no process.
struct FocusedAnswer {
  int pid = 0;
  QList<ProbeWindow> windows;
};

// The windows the answer takes: the active one, its process's, and, when the active one is an X11
// window, every X11 window (only Xwayland can say whose they are).
template <typename W, typename Pid, typename X11Id>
bool belongsToAnswer(const W& w, const W& active, int activePid, bool activeX11, Pid pidOf,
                     X11Id x11IdOf) {
  return w == active || (activePid > 0 && pidOf(w) == activePid) || (activeX11 && x11IdOf(w) > 0);
}

inline QDBusArgument& operator<<(QDBusArgument& arg, const ProbeWindow& w) {
  arg.beginStructure();
  arg << w.flags << w.x11Window << w.opacity << w.width << w.height;
  arg.endStructure();
  return arg;
}

inline const QDBusArgument& operator>>(const QDBusArgument& arg, ProbeWindow& w) {
  arg.beginStructure();
  arg >> w.flags >> w.x11Window >> w.opacity >> w.width >> w.height;
  arg.endStructure();
  return arg;
}

}  // namespace desktopprobes

Q_DECLARE_METATYPE(desktopprobes::ProbeWindow)
