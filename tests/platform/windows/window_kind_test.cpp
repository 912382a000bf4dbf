// Windows' kinds of window on the shared layer numbers, and the classes the backend singles out.
#include "platform/windows/window_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::windows::WindowFacts;

struct KindCase {
  const char* name;
  WindowFacts facts;
  std::int64_t layer;
};

std::int64_t layerOf(const WindowFacts& facts) {
  return platform::linux_desktop::windowLayer(platform::windows::windowTraits(facts));
}

TEST(WindowKind, EachKindSitsOnTheLayerOfItsLinuxCounterpart) {
  const KindCase cases[] = {
      {"an application's window", {u"Notepad", false, false, false}, 0},
      {"a tooltip", {u"tooltips_class32", true, true, false}, 102},
      {"a menu", {u"#32768", false, true, false}, 101},
      {"a combo box's list", {u"ComboLBox", true, true, false}, 101},
      {"the image a drag carries", {u"SysDragImage", false, true, true}, 104},
      {"the desktop", {u"#32769", false, false, false}, -20},
      {"a no-activate window", {u"App", false, false, true}, 101},
      {"no-activate wins over tool window", {u"App", true, false, true}, 101},
      {"a tool window", {u"App", true, false, false}, 3},
      {"a topmost tool window", {u"App", true, true, false}, 3},
      {"a topmost window", {u"App", false, true, false}, 3},
      // Class names are compared whole and with their case.
      {"a class that only starts like a menu's", {u"#327680", false, false, false}, 0},
      {"a tooltip class in other case", {u"Tooltips_Class32", false, false, false}, 0},
  };
  for (const KindCase& c : cases) EXPECT_EQ(layerOf(c.facts), c.layer) << c.name;
}

TEST(WindowKind, DesktopShellWindowsAreTheShellsOwn) {
  for (auto name : {u"Progman", u"WorkerW", u"Shell_TrayWnd", u"Shell_SecondaryTrayWnd"})
    EXPECT_TRUE(platform::windows::isDesktopShellClass(name));
  for (auto name : {u"", u"progman", u"CabinetWClass", u"ApplicationFrameWindow"})
    EXPECT_FALSE(platform::windows::isDesktopShellClass(name));
}

TEST(WindowKind, BothDragLoopClassesAreKnown) {
  EXPECT_TRUE(platform::windows::isDragLoopClass(u"CLIPBRDWNDCLASS"));
  EXPECT_TRUE(platform::windows::isDragLoopClass(u"WineDragDropTracker32"));
  EXPECT_FALSE(platform::windows::isDragLoopClass(u"OleMainThreadWndClass"));
  EXPECT_FALSE(platform::windows::isDragLoopClass(u""));
}

TEST(WindowKind, OnlyTheFrameHostsFramesAreFrames) {
  EXPECT_TRUE(platform::windows::isAppFrameClass(u"ApplicationFrameWindow"));
  EXPECT_FALSE(platform::windows::isAppFrameClass(u"Windows.UI.Core.CoreWindow"));
}

}  // namespace
