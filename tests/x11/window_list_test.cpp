// The X11 window list as a whole: which windows, in which order, whose, and what is left when
// windows, clients or the display itself go away under the probe.
#include <gtest/gtest.h>
#include <unistd.h>

#include "activeprobe/shown_window.h"
#include "list_reading.h"
#include "platform/platform.h"
#include "test_desktop.h"

namespace {

using namespace x11test;

std::vector<double> widths(const std::vector<Reading>& list) {
  std::vector<double> w;
  for (const Reading& r : list) w.push_back(r.size ? (*r.size)[0] : -1);
  return w;
}

xcb_window_t managedWindow(xcb_connection_t* app, xcb_connection_t* wm, std::uint16_t width,
                           bool map = true) {
  WindowSpec spec;
  spec.width = width;
  spec.map = map;
  xcb_window_t w = createWindow(app, spec);
  setWmState(wm, w, kNormalState);
  return w;
}

class WindowList : public DesktopTest {};

TEST_F(WindowList, StackingListTopmostFirst) {
  becomeEwmhManager(wm.get());
  xcb_window_t a = managedWindow(app.get(), wm.get(), 101);
  xcb_window_t b = managedWindow(app.get(), wm.get(), 102);
  xcb_window_t c = managedWindow(app.get(), wm.get(), 103);
  setStacking(wm.get(), {b, a, c});
  auto list = readWindowList();
  ASSERT_TRUE(list);
  EXPECT_EQ(widths(*list), (std::vector<double>{103, 101, 102}));
}

TEST_F(WindowList, PlainClientListWhenThereIsNoStackingList) {
  becomeEwmhManager(wm.get());
  xcb_window_t a = managedWindow(app.get(), wm.get(), 101);
  setWindows(wm.get(), root, "_NET_CLIENT_LIST", {a});
  auto list = readWindowList();
  ASSERT_TRUE(list);
  EXPECT_EQ(widths(*list), (std::vector<double>{101}));
}

TEST_F(WindowList, WithoutManagerTheRootsChildrenTopmostFirst) {
  WindowSpec spec;
  spec.width = 101;
  createWindow(app.get(), spec);
  spec.width = 102;
  spec.map = false;
  createWindow(app.get(), spec);
  spec.width = 103;
  spec.map = true;
  createWindow(app.get(), spec);
  auto list = readWindowList();
  ASSERT_TRUE(list);
  // No WM_STATE is needed here; the unmapped one is listed but reads as off screen.
  EXPECT_EQ(widths(*list), (std::vector<double>{103, -1, 101}));
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[1].layer, std::nullopt);
  EXPECT_EQ((*list)[0].owner, getpid());
  EXPECT_TRUE(hasShownWindow(getpid()));
}

TEST_F(WindowList, HostileClientListsGiveNothingWrong) {
  becomeEwmhManager(wm.get());
  xcb_window_t real = managedWindow(app.get(), wm.get(), 101);
  // An id with the app's client bits that names no window: X-Resource alone would call it the
  // app's, so only the existence check keeps it from counting.
  xcb_window_t never = xcb_generate_id(app.get());
  setStacking(wm.get(), {real, root, never});
  auto list = readWindowList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].layer, std::nullopt);
  EXPECT_EQ((*list)[0].size, std::nullopt);
  EXPECT_EQ((*list)[1].owner, std::nullopt);  // the root belongs to no client
  EXPECT_EQ((*list)[1].layer, std::nullopt);
  EXPECT_EQ((*list)[2].layer, 0);

  // A stacking list of the wrong type, and no other list: no windows.
  setCardinals(wm.get(), root, "_NET_CLIENT_LIST_STACKING", {real});
  list = readWindowList();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_FALSE(hasShownWindow(getpid()));
}

TEST_F(WindowList, OwnersOfTwoProcessesInOneRequest) {
  becomeEwmhManager(wm.get());
  ClientProcess other = startClientProcess({"--count", "2"});
  ASSERT_EQ(other.windows.size(), 2u);
  for (xcb_window_t w : other.windows) setWmState(wm.get(), w, kNormalState);
  xcb_window_t mine = managedWindow(app.get(), wm.get(), 150);
  setStacking(wm.get(), {other.windows[0], mine, other.windows[1]});
  auto list = readWindowList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].owner, other.child.pid);
  EXPECT_EQ((*list)[1].owner, getpid());
  EXPECT_EQ((*list)[2].owner, other.child.pid);
  EXPECT_TRUE(hasShownWindow(other.child.pid));
  stopClientProcess(other);
}

TEST_F(WindowList, ClientQuittingMidProbeLeavesNothingBehind) {
  becomeEwmhManager(wm.get());
  ClientProcess other = startClientProcess({});
  ASSERT_EQ(other.windows.size(), 1u);
  setWmState(wm.get(), other.windows[0], kNormalState);
  setStacking(wm.get(), {other.windows[0]});
  pid_t otherPid = other.child.pid;

  std::optional<platform::Value> list = platform::copyOnScreenWindowList();
  ASSERT_TRUE(list);
  stopClientProcess(other);
  sync(wm.get());

  ASSERT_EQ(platform::readList(&*list)->size(), 1u);
  Reading r = readEntry(platform::readList(&*list)->front());
  EXPECT_EQ(r.owner, otherPid);  // learned before it quit
  EXPECT_EQ(r.layer, std::nullopt);
  EXPECT_EQ(r.alpha, std::nullopt);
  EXPECT_EQ(r.size, std::nullopt);
  // The window manager has not caught up: its list still names the dead window.
  EXPECT_FALSE(hasShownWindow(otherPid));
}

TEST_F(WindowList, DisplayDyingMidProbeIsQuiet) {
  becomeEwmhManager(wm.get());
  xcb_window_t w = managedWindow(app.get(), wm.get(), 150);
  setStacking(wm.get(), {w});
  setActive(wm.get(), w);
  std::optional<platform::Value> list = platform::copyOnScreenWindowList();
  ASSERT_TRUE(list);

  testsupport::stopXvfb(server, true);
  Reading r;
  platform::AppRef front;
  std::optional<platform::Value> again;
  std::string err = stderrDuring([&] {
    r = readEntry(platform::readList(&*list)->front());
    front = platform::frontmostApplication();
    again = platform::copyOnScreenWindowList();
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(r.owner, getpid());
  EXPECT_EQ(r.layer, std::nullopt);
  EXPECT_EQ(r.size, std::nullopt);
  EXPECT_FALSE(front);
  EXPECT_FALSE(again);
}

}  // namespace
