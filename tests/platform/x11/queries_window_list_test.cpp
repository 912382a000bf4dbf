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

void focus(xcb_connection_t* wm, xcb_window_t window) {
  xcb_set_input_focus(wm, XCB_INPUT_FOCUS_NONE, window, XCB_CURRENT_TIME);
  sync(wm);
}

class WindowList : public DesktopTest {};

TEST_F(WindowList, StackingListTopmostFirst) {
  becomeEwmhManager(wm.get());
  xcb_window_t a = managedWindow(app.get(), wm.get(), 101);
  xcb_window_t b = managedWindow(app.get(), wm.get(), 102);
  xcb_window_t c = managedWindow(app.get(), wm.get(), 103);
  setStacking(wm.get(), {b, a, c});
  setActive(wm.get(), XCB_WINDOW_NONE);
  // The list is the frontmost process's: none found, none to list.
  auto list = readFrontmostWindows();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());

  setActive(wm.get(), a);
  list = readFrontmostWindows();
  ASSERT_TRUE(list);
  EXPECT_EQ(widths(*list), (std::vector<double>{103, 101, 102}));
}

TEST_F(WindowList, PlainClientListWhenThereIsNoStackingList) {
  becomeEwmhManager(wm.get());
  xcb_window_t a = managedWindow(app.get(), wm.get(), 101);
  setWindows(wm.get(), root, "_NET_CLIENT_LIST", {a});
  setActive(wm.get(), a);
  auto list = readFrontmostWindows();
  ASSERT_TRUE(list);
  EXPECT_EQ(widths(*list), (std::vector<double>{101}));
}

// weston's window manager keeps neither list: the windows it marks with WM_STATE, its frames'
// clients among them, in the root's order; a window it does not mark is not its.
TEST_F(WindowList, ManagerWithoutAnyListTheWindowsItMarks) {
  becomeEwmhManager(wm.get());
  xcb_window_t framed = managedWindow(app.get(), wm.get(), 101);
  reparentIntoFrame(wm.get(), framed, 111, 150, {0, 0, 0, 0}, true);
  managedWindow(app.get(), wm.get(), 102);
  WindowSpec unmarked;
  unmarked.width = 103;
  createWindow(app.get(), unmarked);
  xcb_window_t inUnmarkedFrame = createWindow(app.get(), WindowSpec{});
  reparentIntoFrame(wm.get(), inUnmarkedFrame, 104, 150, {0, 0, 0, 0}, true);
  setActive(wm.get(), framed);
  auto list = readFrontmostWindows();
  ASSERT_TRUE(list);
  EXPECT_EQ(widths(*list), (std::vector<double>{102, 111}));
}

TEST_F(WindowList, AnEmptyClientListIsAList) {
  becomeEwmhManager(wm.get());
  xcb_window_t marked = managedWindow(app.get(), wm.get(), 101);
  setWindows(wm.get(), root, "_NET_CLIENT_LIST", {});
  setActive(wm.get(), marked);
  auto list = readFrontmostWindows();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty()) << "no window is the manager's";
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
  focus(wm.get(), createWindow(app.get(), spec));
  auto list = readFrontmostWindows();
  ASSERT_TRUE(list);
  // No WM_STATE is needed here; the unmapped one is listed but reads as off screen.
  EXPECT_EQ(widths(*list), (std::vector<double>{103, -1, 101}));
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[1].layer, std::nullopt);
  EXPECT_EQ((*list)[0].owner, getpid());
  EXPECT_TRUE(frontmostShows(getpid()));
}

TEST_F(WindowList, HostileClientListsGiveNothingWrong) {
  becomeEwmhManager(wm.get());
  xcb_window_t real = managedWindow(app.get(), wm.get(), 101);
  // An id with the app's client bits that names no window: X-Resource alone would call it the
  // app's, so only the existence check keeps it from counting. The root belongs to no client,
  // so it is nobody's window to list.
  xcb_window_t never = xcb_generate_id(app.get());
  setStacking(wm.get(), {real, root, never});
  setActive(wm.get(), real);
  auto list = readFrontmostWindows();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].owner, getpid());
  EXPECT_EQ((*list)[0].layer, std::nullopt);
  EXPECT_EQ((*list)[0].size, std::nullopt);
  EXPECT_EQ((*list)[1].owner, getpid());
  EXPECT_EQ((*list)[1].layer, 0);

  // A stacking list of the wrong type, and no other list: no windows.
  setCardinals(wm.get(), root, "_NET_CLIENT_LIST_STACKING", {real});
  list = readFrontmostWindows();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_FALSE(frontmostShows(getpid()));
}

// Both processes' owners come from one request; each is listed only while it is in front.
TEST_F(WindowList, OwnersOfTwoProcessesInOneRequest) {
  becomeEwmhManager(wm.get());
  ClientProcess other = startClientProcess({"--count", "2"});
  ASSERT_EQ(other.windows.size(), 2u);
  for (xcb_window_t w : other.windows) setWmState(wm.get(), w, kNormalState);
  xcb_window_t mine = managedWindow(app.get(), wm.get(), 150);
  setStacking(wm.get(), {other.windows[0], mine, other.windows[1]});

  setActive(wm.get(), other.windows[1]);
  auto list = readFrontmostWindows();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].owner, other.child.pid);
  EXPECT_EQ((*list)[1].owner, other.child.pid);
  EXPECT_TRUE(frontmostShows(other.child.pid));

  setActive(wm.get(), mine);
  list = readFrontmostWindows();
  ASSERT_TRUE(list);
  EXPECT_EQ(widths(*list), (std::vector<double>{150}));
  EXPECT_EQ((*list)[0].owner, getpid());
  EXPECT_FALSE(frontmostShows(other.child.pid));
  stopClientProcess(other);
}

// A window gone that the window manager still lists: the server still names its client as the
// owner, so it is listed, and reads as off screen.
TEST_F(WindowList, WindowGoneButStillListedReadsOffScreen) {
  becomeEwmhManager(wm.get());
  ClientProcess other = startClientProcess({"--count", "2"});
  ASSERT_EQ(other.windows.size(), 2u);
  for (xcb_window_t w : other.windows) setWmState(wm.get(), w, kNormalState);
  setStacking(wm.get(), other.windows);
  setActive(wm.get(), other.windows[0]);
  xcb_destroy_window(wm.get(), other.windows[1]);
  sync(wm.get());

  auto list = readFrontmostWindows();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].owner, other.child.pid);
  EXPECT_EQ((*list)[0].layer, std::nullopt);
  EXPECT_EQ((*list)[0].alpha, std::nullopt);
  EXPECT_EQ((*list)[0].size, std::nullopt);
  EXPECT_EQ((*list)[1].owner, other.child.pid);
  EXPECT_EQ((*list)[1].layer, 0);
  stopClientProcess(other);
}

TEST_F(WindowList, ClientQuittingMidProbeLeavesNothingBehind) {
  becomeEwmhManager(wm.get());
  ClientProcess other = startClientProcess({});
  ASSERT_EQ(other.windows.size(), 1u);
  setWmState(wm.get(), other.windows[0], kNormalState);
  setStacking(wm.get(), {other.windows[0]});
  setActive(wm.get(), other.windows[0]);
  pid_t otherPid = other.child.pid;

  platform::AppRef front = platform::frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_EQ(platform::processIdentifier(*front), otherPid);
  stopClientProcess(other);
  sync(wm.get());

  // The list right after may still be the picture the frontmost query took; whatever it holds is
  // the owner learned before the client quit.
  auto list = readWindowList(front);
  ASSERT_TRUE(list);
  for (const Reading& r : *list) EXPECT_EQ(r.owner, otherPid);
  // Asked again, the window manager has not caught up: its list still names the dead window,
  // which no one owns now.
  list = readWindowList(front);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_FALSE(frontmostShows(otherPid));
}

// The server dies between the frontmost query and the list, while the list still has to ask it
// (its frame) for the window's size.
TEST_F(WindowList, DisplayDyingMidProbeIsQuiet) {
  becomeEwmhManager(wm.get());
  xcb_window_t w = managedWindow(app.get(), wm.get(), 150);
  reparentIntoFrame(wm.get(), w, 150, 150, {0, 0, 0, 0}, true);
  setStacking(wm.get(), {w});
  setActive(wm.get(), w);
  platform::AppRef front = platform::frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_EQ(platform::processIdentifier(*front), getpid());

  testsupport::stopXvfb(server, true);
  std::optional<platform::Value> list, again;
  std::string err = stderrDuring([&] {
    list = platform::copyOnScreenWindowList(*front);
    platform::AppRef first = front;
    front = platform::frontmostApplication();
    again = platform::copyOnScreenWindowList(*first);
  });
  EXPECT_EQ(err, "");
  EXPECT_FALSE(list);
  EXPECT_FALSE(front);
  EXPECT_FALSE(again);
}

}  // namespace
