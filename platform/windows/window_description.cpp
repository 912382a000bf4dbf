// Reading a window's state through user32 and the compositor (DWM).
#include "window_description.h"

#include <dwmapi.h>

#include <algorithm>

#include "window_kind.h"
#include "window_text.h"

namespace platform::windows {

namespace {

constexpr double kOpaque = 255.0;

bool isCloaked(HWND window) {
  DWORD cloaked = 0;
  // Where the compositor cannot tell (Wine), nothing is cloaked.
  return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) &&
         cloaked != 0;
}

// The compositor's frame bounds leave out the invisible borders that GetWindowRect counts since
// Windows 10; without a compositor's answer the window rectangle stands.
std::optional<RECT> frameBounds(HWND window) {
  RECT rect{};
  if (SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof rect)))
    return rect;
  if (GetWindowRect(window, &rect)) return rect;
  return std::nullopt;
}

std::optional<double> layeredAlpha(HWND window, LONG_PTR exStyle) {
  if (!(exStyle & WS_EX_LAYERED)) return std::nullopt;
  BYTE alpha = 0;
  DWORD flags = 0;
  // A window drawn with per-pixel alpha (UpdateLayeredWindow) has no constant to read.
  if (!GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA))
    return std::nullopt;
  return alpha / kOpaque;
}

}  // namespace

linux_desktop::WindowFacts describe(HWND window, std::int32_t ownerPid) {
  linux_desktop::WindowFacts d;
  d.ownerPid = ownerPid;
  if (!IsWindowVisible(window) || IsIconic(window) || isCloaked(window)) return d;
  std::optional<RECT> bounds = frameBounds(window);
  if (!bounds) return d;  // gone meanwhile
  LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  std::u16string className = classOf(window);
  WindowFacts facts;
  facts.className = className;
  facts.toolWindow = (exStyle & WS_EX_TOOLWINDOW) != 0;
  facts.topmost = (exStyle & WS_EX_TOPMOST) != 0;
  facts.noActivate = (exStyle & WS_EX_NOACTIVATE) != 0;
  d.onScreen = true;
  d.layer = linux_desktop::windowLayer(windowTraits(facts));
  d.alpha = layeredAlpha(window, exStyle);
  d.size = {Value(std::max<std::int64_t>(std::int64_t{bounds->right} - bounds->left, 0)),
            Value(std::max<std::int64_t>(std::int64_t{bounds->bottom} - bounds->top, 0))};
  return d;
}

}  // namespace platform::windows
