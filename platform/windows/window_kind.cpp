// The class names and styles that say what a window is, onto the shared layer table.
#include "window_kind.h"

#include <array>

namespace platform::windows {

using linux_desktop::LayerTraits;
using linux_desktop::WindowType;

namespace {

struct ClassKind {
  std::u16string_view className;
  WindowType type;
};

// The system's own classes of pop-up; any other class is an application's window.
constexpr std::array kClassKinds{
    ClassKind{u"tooltips_class32", WindowType::kTooltip},
    ClassKind{u"#32768", WindowType::kPopupMenu},  // a menu
    ClassKind{u"ComboLBox", WindowType::kCombo},   // a combo box's drop-down list
    ClassKind{u"#32769", WindowType::kDesktop},
    ClassKind{u"SysDragImage", WindowType::kDnd},  // the image a drag carries
};

}  // namespace

// The first row that matches:
//   a system pop-up class above                     its type's layer (tooltip 102, menu 101, ...)
//   WS_EX_NOACTIVATE (never takes the keyboard)     like an unmanaged pop-up: 101
//   WS_EX_TOOLWINDOW (palettes, floating toolbars)  a utility: 3
//   WS_EX_TOPMOST                                   above the others: 3
//   anything else (normal, pop-up, owned dialog)    0
LayerTraits windowTraits(const WindowFacts& facts) {
  LayerTraits traits;
  for (const ClassKind& kind : kClassKinds) {
    if (kind.className == facts.className) {
      traits.type = kind.type;
      return traits;
    }
  }
  if (facts.noActivate) {
    traits.overrideRedirect = true;
  } else if (facts.toolWindow) {
    traits.type = WindowType::kUtility;
  } else {
    traits.above = facts.topmost;
  }
  return traits;
}

bool isDesktopShellClass(std::u16string_view className) {
  return className == u"Progman" || className == u"WorkerW" || className == u"Shell_TrayWnd" ||
         className == u"Shell_SecondaryTrayWnd";
}

bool isDragLoopClass(std::u16string_view className) {
  return className == u"CLIPBRDWNDCLASS" || className == u"WineDragDropTracker32";
}

bool isAppFrameClass(std::u16string_view className) {
  return className == u"ApplicationFrameWindow";
}

}  // namespace platform::windows
