// Owners of windows: the frame host's frames resolved to the app inside.
#include "window_owner.h"

#include "window_kind.h"
#include "window_text.h"

namespace platform::windows {

namespace {

DWORD processOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

struct FrameSearch {
  DWORD framePid = 0;
  DWORD appPid = 0;
};

BOOL CALLBACK findFramedApp(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<FrameSearch*>(param);
  DWORD pid = processOf(child);
  if (pid == 0 || pid == search->framePid) return TRUE;
  search->appPid = pid;
  return FALSE;
}

}  // namespace

DWORD windowOwner(HWND window) {
  DWORD pid = processOf(window);
  if (pid == 0 || !isAppFrameClass(classOf(window))) return pid;
  FrameSearch search{pid, 0};
  EnumChildWindows(window, findFramedApp, reinterpret_cast<LPARAM>(&search));
  return search.appPid ? search.appPid : pid;
}

bool isDesktopShellWindow(HWND window) {
  return window == GetShellWindow() || window == GetDesktopWindow() ||
         isDesktopShellClass(classOf(window));
}

}  // namespace platform::windows
