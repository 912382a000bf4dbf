// What our KWin script answers for one query: the active window's process and its windows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::kwin {

// One window of that process, as the script reads it.
struct KwinWindow {
  bool normalWindow = false;
  bool dialog = false;
  bool dock = false;
  bool splash = false;
  bool utility = false;
  bool toolbar = false;
  bool menu = false;
  bool notification = false;
  bool popupWindow = false;
  bool keepAbove = false;
  bool keepBelow = false;
  bool minimized = false;
  bool onDesktop = false;   // on the current virtual desktop (or on all)
  bool onActivity = false;  // on the current activity (or on all, or none running)
  std::optional<double> opacity;
  double width = 0;  // of the frame
  double height = 0;
  bool active = false;
  bool x11 = false;             // an Xwayland window
  std::uint32_t x11Window = 0;  // its X11 id, where KWin gives one (KWin 5)
};

// The script sends the active window and the windows KWin gives its process, and, when the active
// window is an X11 one, every X11 window with an id: KWin takes an X11 window's pid from
// _NET_WM_PID, which any client may set, so only the X server can say whose they are.
struct KwinAnswer {
  std::int32_t pid = 0;  // 0: no active window, or one without a process
  std::vector<KwinWindow> windows;
};

}  // namespace platform::kwin
