// Runs inside KWin for one desktop-probes query: reads the active window's process and that
// process's windows (nothing else), sends them as one JSON answer to the asking connection, and
// unloads itself, since a script left loaded keeps its memory in KWin for good. `probe`, set just
// above by the asker, names the connection, the answer's method, the token and this script.
// Works on KWin 5 (activeClient, clientList, numbered desktops) and 6 (activeWindow, windowList,
// desktop objects): each name is tested before use.
// KWin takes an X11 window's pid from _NET_WM_PID, which any X client may set, so the asker takes
// X11 windows' owners from Xwayland instead: every X11 window is marked, with its X11 id where
// KWin gives one (5 does, 6 does not) and its place among KWin's managed X11 windows in stacking
// order, which is how KWin lists them to Xwayland (_NET_CLIENT_LIST_STACKING): the asker reads
// the ids there. When the active window is an X11 one, every X11 window that has an id or a place
// is sent too, whatever pid KWin gives it.
(function () {
  function x11Id(w) {
    var id = w.windowId;
    return typeof id === "number" && id > 0 && id <= 0xffffffff ? id : 0;
  }
  function same(a, b) {
    return a === b || (!!a && !!b && a.internalId !== undefined &&
                       String(a.internalId) === String(b.internalId));
  }
  // KWin 6 shows a script no X11 property; its class name still tells.
  function isX11(w) {
    return x11Id(w) > 0 || /^KWin::(X11Window|XwaylandWindow)\b/.test(String(w));
  }

  // KWin's managed X11 windows, bottom to top: each one's place by its internal id, and their
  // count. None when KWin does not number its stacking order for scripts.
  function x11Stack(all) {
    var stacked = [];
    for (var i = 0; i < all.length; ++i) {
      var w = all[i];
      if (!isX11(w) || w.managed !== true || w.deleted === true) continue;
      if (typeof w.stackingOrder !== "number" || w.internalId === undefined)
        return {places: {}, count: 0};
      stacked.push(w);
    }
    stacked.sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });
    var places = {};
    for (var k = 0; k < stacked.length; ++k) places[String(stacked[k].internalId)] = k;
    return {places: places, count: stacked.length};
  }
  function placeOf(w, stack) {
    var place = w.internalId === undefined ? undefined : stack.places[String(w.internalId)];
    return typeof place === "number" ? place : null;
  }

  function onCurrentDesktop(w, current) {
    if (w.onAllDesktops === true) return true;
    if (typeof current === "object" && current !== null) {
      var desktops = w.desktops || [];
      for (var k = 0; k < desktops.length; ++k)
        if (desktops[k] && desktops[k].id === current.id) return true;
      return false;
    }
    return w.desktop === current;
  }

  // Without activities (none running, or none set on the window) every window is on the current one.
  function onCurrentActivity(w, activity) {
    var list = w.activities;
    if (!activity || !list || list.length === 0) return true;
    return list.indexOf(activity) >= 0;
  }

  function describe(w, active, current, activity, stack) {
    var frame = w.frameGeometry;  // not the buffer's: that includes client-side shadows
    return {
      active: same(w, active),
      x11: isX11(w),
      x11Window: x11Id(w),
      x11Place: placeOf(w, stack),
      normalWindow: w.normalWindow === true,
      dialog: w.dialog === true,
      dock: w.dock === true,
      splash: w.splash === true,
      utility: w.utility === true,
      toolbar: w.toolbar === true,
      menu: w.menu === true,
      notification: w.notification === true,
      popupWindow: w.popupWindow === true,
      keepAbove: w.keepAbove === true,
      keepBelow: w.keepBelow === true,
      minimized: w.minimized === true,
      onDesktop: onCurrentDesktop(w, current),
      onActivity: onCurrentActivity(w, activity),
      opacity: typeof w.opacity === "number" ? w.opacity : null,
      width: frame.width,
      height: frame.height
    };
  }

  function answer() {
    var active = workspace.activeWindow !== undefined ? workspace.activeWindow
                                                      : workspace.activeClient;
    var pid = active && typeof active.pid === "number" && active.pid > 0 ? active.pid : 0;
    var activeX11 = active ? isX11(active) : false;
    var windows = [];
    var stack = {places: {}, count: 0};
    if (pid > 0 || activeX11) {
      var all = workspace.windowList !== undefined ? workspace.windowList()
                                                   : workspace.clientList();
      var current = workspace.currentDesktop;
      var activity = workspace.currentActivity;
      stack = x11Stack(all);
      for (var i = 0; i < all.length; ++i) {
        var w = all[i];
        if (same(w, active) || (pid > 0 && w.pid === pid) ||
            (activeX11 && (x11Id(w) > 0 || placeOf(w, stack) !== null)))
          windows.push(describe(w, active, current, activity, stack));
      }
    }
    return {token: probe.token, pid: pid, windows: windows, x11Stacked: stack.count};
  }

  try {
    callDBus(probe.bus, probe.path, probe.iface, probe.member, JSON.stringify(answer()));
  } finally {
    callDBus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", probe.name);
  }
})();
