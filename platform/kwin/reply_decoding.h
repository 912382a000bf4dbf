// Reading the script's JSON answer, strictly: anything not exactly as the script writes it,
// or carrying another token, is no answer at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/x11/managed_stack.h"
#include "platform/x11/server_owners.h"

namespace platform::kwin {

// One window of the active window's process, as the script reads it.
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
  // Where KWin gives no id (KWin 6): its place among KWin's managed X11 windows, bottom to top.
  std::optional<std::uint32_t> x11Place;
};

// The script sends the active window and the windows KWin gives its process, and, when the active
// window is an X11 one, every X11 window with an id: KWin takes an X11 window's pid from
// _NET_WM_PID, which any client may set, so only the X server can say whose they are.
struct KwinAnswer {
  std::int32_t pid = 0;  // 0: no active window, or one without a process
  std::vector<KwinWindow> windows;
  std::uint32_t x11Stacked = 0;  // how many managed X11 windows KWin has: the places' range
};

// The answer as the script wrote it: pids as KWin has them.
std::optional<KwinAnswer> readAnswer(std::string_view json, std::string_view token);

// The answer with its owners taken from the X server where a window is an X11 one: the active
// process is the active window's owner there (none when the server does not say), and only that
// process's windows stay; an X11 window the server does not vouch for is no one's. Native windows
// keep KWin's pid, which comes from their connection. The server is not asked when no window is
// an X11 one.
KwinAnswer withServerOwners(KwinAnswer answer, const x11::OwnerLookup& ownersOf);

// KWin 6 shows a script no X11 id, so the script gives each X11 window's place among KWin's
// managed ones in its stacking order, which is the order KWin, as Xwayland's window manager, lists
// them on the root (_NET_CLIENT_LIST_STACKING). With an X11 window in front that has a place but
// no id, the list is asked once, and each placed window gets the id at its place, only when the
// list holds exactly as many windows as KWin had and names at the active window's place the
// window the root names active. A window mapped or closed since the script ran, or another one
// activated, leaves the answer as it came (the active window's owner asked by the root's active
// window, the others no one's).
KwinAnswer withStackedIds(KwinAnswer answer, const x11::StackLookup& stackOf);

// withStackedIds, then withServerOwners, asking Xwayland until the deadline.
KwinAnswer withXwaylandOwners(KwinAnswer answer, x11::Deadline deadline);

// readAnswer, then withXwaylandOwners.
std::optional<KwinAnswer> decodeAnswer(std::string_view json, std::string_view token,
                                       x11::Deadline ownersDeadline);

}  // namespace platform::kwin
