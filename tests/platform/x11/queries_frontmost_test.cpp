// The frontmost application on X11: the EWMH active window while a window manager runs, else the
// input focus walked up to its top-level window; its owner's PID and executable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/linux_shared/running_app.h"
#include "platform/platform.h"
#include "test_desktop.h"

namespace {

using namespace x11test;

// A case's desktop. Only `client`, a window of a separate process, may be the answer; `decoy` is
// a window of the test process and must never be.
struct Scene {
  xcb_connection_t* wm;
  xcb_connection_t* app;
  xcb_window_t root;
  xcb_window_t client;
  xcb_window_t decoy;
};

struct FrontmostCase {
  const char* name;
  std::function<void(const Scene&)> arrange;
  bool clientIsFrontmost;  // otherwise there is no frontmost application
};

void PrintTo(const FrontmostCase& c, std::ostream* os) { *os << c.name; }

void focus(const Scene& s, xcb_window_t window) {
  xcb_set_input_focus(s.wm, XCB_INPUT_FOCUS_NONE, window, XCB_CURRENT_TIME);
  sync(s.wm);
}

xcb_window_t deadWindow(const Scene& s) {
  xcb_window_t w = createWindow(s.app, {});
  xcb_destroy_window(s.app, w);
  sync(s.app);
  return w;
}

class FrontmostCases : public DesktopTest, public testing::WithParamInterface<FrontmostCase> {};

TEST_P(FrontmostCases, FindTheRightWindow) {
  ClientProcess client = startClientProcess({});
  ASSERT_EQ(client.windows.size(), 1u);
  Scene scene{wm.get(), app.get(), root, client.windows[0], createWindow(app.get(), {})};
  GetParam().arrange(scene);

  platform::AppRef front = platform::frontmostApplication();
  if (GetParam().clientIsFrontmost) {
    ASSERT_TRUE(front);
    EXPECT_EQ(platform::processIdentifier(*front), client.child.pid);
    EXPECT_EQ(platform::bundlePath(*front), std::filesystem::canonical(clientProgram()).string());
  } else {
    EXPECT_FALSE(front);
  }
  stopClientProcess(client);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, FrontmostCases,
    testing::Values(
        FrontmostCase{"active_window_of_ewmh_manager",
                      [](const Scene& s) {
                        becomeEwmhManager(s.wm);
                        setActive(s.wm, s.client);
                        focus(s, s.decoy);
                      },
                      true},
        FrontmostCase{"ewmh_manager_without_active_window_ignores_focus",
                      [](const Scene& s) {
                        becomeEwmhManager(s.wm);
                        focus(s, s.client);
                      },
                      false},
        FrontmostCase{"stale_active_window",
                      [](const Scene& s) {
                        becomeEwmhManager(s.wm);
                        setActive(s.wm, deadWindow(s));
                        focus(s, s.client);
                      },
                      false},
        FrontmostCase{"active_window_none",
                      [](const Scene& s) {
                        becomeEwmhManager(s.wm);
                        setActive(s.wm, XCB_WINDOW_NONE);
                        focus(s, s.client);
                      },
                      false},
        FrontmostCase{"active_window_is_root",
                      [](const Scene& s) {
                        becomeEwmhManager(s.wm);
                        setActive(s.wm, s.root);
                        focus(s, s.client);
                      },
                      false},
        FrontmostCase{"active_window_as_cardinal",
                      [](const Scene& s) {
                        becomeEwmhManager(s.wm);
                        setCardinals(s.wm, s.root, "_NET_ACTIVE_WINDOW", {s.client});
                      },
                      false},
        FrontmostCase{"active_window_in_format_16",
                      [](const Scene& s) {
                        becomeEwmhManager(s.wm);
                        std::uint16_t halves[] = {static_cast<std::uint16_t>(s.client),
                                                  static_cast<std::uint16_t>(s.client >> 16)};
                        setProperty(s.wm, s.root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 16, halves,
                                    2);
                      },
                      false},
        FrontmostCase{"active_window_made_by_the_window_manager_is_no_application",
                      [](const Scene& s) {
                        becomeEwmhManager(s.wm);
                        setActive(s.wm, createWindow(s.wm, {}));
                        focus(s, s.client);
                      },
                      false},
        FrontmostCase{"active_window_is_the_check_window",
                      [](const Scene& s) {
                        setActive(s.wm, becomeEwmhManager(s.wm));
                        focus(s, s.client);
                      },
                      false},
        FrontmostCase{"check_window_not_naming_itself_means_no_manager",
                      [](const Scene& s) {
                        xcb_window_t check = becomeEwmhManager(s.wm);
                        setWindows(s.wm, check, "_NET_SUPPORTING_WM_CHECK", {s.decoy});
                        setActive(s.wm, s.decoy);
                        focus(s, s.client);
                      },
                      true},
        FrontmostCase{"dead_check_window_means_no_manager",
                      [](const Scene& s) {
                        xcb_window_t check = becomeEwmhManager(s.wm);
                        xcb_destroy_window(s.wm, check);
                        setActive(s.wm, s.decoy);
                        focus(s, s.client);
                      },
                      true},
        FrontmostCase{"check_window_as_cardinal_means_no_manager",
                      [](const Scene& s) {
                        xcb_window_t check = becomeEwmhManager(s.wm);
                        setCardinals(s.wm, s.root, "_NET_SUPPORTING_WM_CHECK", {check});
                        setActive(s.wm, s.decoy);
                        focus(s, s.client);
                      },
                      true},
        FrontmostCase{"no_manager_focus_on_top_level", [](const Scene& s) { focus(s, s.client); },
                      true},
        FrontmostCase{"no_manager_focus_on_nested_child_walks_up",
                      [](const Scene& s) {
                        // The focused window is the test's own, deep inside the client's window.
                        WindowSpec small;
                        small.width = small.height = 20;
                        xcb_window_t inner = createWindow(s.app, small, s.client);
                        xcb_window_t innermost = createWindow(s.app, small, inner);
                        focus(s, innermost);
                      },
                      true},
        FrontmostCase{"no_manager_focus_pointer_root",
                      [](const Scene& s) { focus(s, XCB_INPUT_FOCUS_POINTER_ROOT); }, false},
        FrontmostCase{"no_manager_focus_none", [](const Scene& s) { focus(s, XCB_WINDOW_NONE); },
                      false},
        FrontmostCase{"no_manager_focus_root", [](const Scene& s) { focus(s, s.root); }, false}),
    [](const testing::TestParamInfo<FrontmostCase>& param) { return param.param.name; });

// Through Xwayland (WAYLAND_DISPLAY set) the active window counts only while the input focus is
// on a window of its client and the window itself is on screen: the compositor's window manager
// may leave it named after a native window took the focus, or after the compositor minimized it
// or moved on to a workspace where it is not. The test's window manager marks both of the
// client's windows Normal, as a compositor's does.
class XwaylandFrontmostCases : public FrontmostCases {
 protected:
  void SetUp() override {
    FrontmostCases::SetUp();
    setenv("WAYLAND_DISPLAY", "wayland-1", 1);
  }
  void TearDown() override {
    unsetenv("WAYLAND_DISPLAY");
    FrontmostCases::TearDown();
  }
};

TEST_P(XwaylandFrontmostCases, FindTheRightWindow) {
  ClientProcess client = startClientProcess({"--count", "2"});
  ASSERT_EQ(client.windows.size(), 2u);
  Scene scene{wm.get(), app.get(), root, client.windows[0], createWindow(app.get(), {})};
  scene.decoy = client.windows[1];  // here: the client's other window
  becomeEwmhManager(scene.wm);
  for (xcb_window_t w : client.windows) setWmState(scene.wm, w, kNormalState);
  setActive(scene.wm, scene.client);
  GetParam().arrange(scene);
  platform::AppRef front = platform::frontmostApplication();
  if (GetParam().clientIsFrontmost) {
    ASSERT_TRUE(front);
    EXPECT_EQ(platform::processIdentifier(*front), client.child.pid);
  } else {
    EXPECT_FALSE(front);
  }
  stopClientProcess(client);
}

// The active window placed at (x, y); the screen is Xvfb's default of 1280 x 1024 or larger.
void moveActive(const Scene& s, std::int32_t x, std::int32_t y) {
  const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
  xcb_configure_window(s.wm, s.client, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  sync(s.wm);
}

INSTANTIATE_TEST_SUITE_P(
    Xwayland, XwaylandFrontmostCases,
    testing::Values(
        FrontmostCase{"focus_on_the_active_window",
                      [](const Scene& s) { focus(s, s.client); }, true},
        FrontmostCase{"focus_on_another_window_of_its_client",
                      [](const Scene& s) { focus(s, s.decoy); }, true},
        FrontmostCase{"focus_left_to_none_by_a_native_window",
                      [](const Scene& s) { focus(s, XCB_WINDOW_NONE); }, false},
        FrontmostCase{"focus_on_the_window_managers_own_window",
                      [](const Scene& s) { focus(s, createWindow(s.wm, {})); }, false},
        FrontmostCase{"focus_pointer_root",
                      [](const Scene& s) { focus(s, XCB_INPUT_FOCUS_POINTER_ROOT); }, false},
        FrontmostCase{"focus_on_the_root", [](const Scene& s) { focus(s, s.root); }, false},
        FrontmostCase{"active_window_minimized_focus_kept",
                      [](const Scene& s) {
                        setWmState(s.wm, s.client, kIconicState);
                        focus(s, s.client);
                      },
                      false},
        FrontmostCase{"active_window_hidden_focus_kept",
                      [](const Scene& s) {
                        std::uint32_t hidden = atom(s.wm, "_NET_WM_STATE_HIDDEN");
                        setProperty(s.wm, s.client, "_NET_WM_STATE", XCB_ATOM_ATOM, 32, &hidden,
                                    1);
                        focus(s, s.client);
                      },
                      false},
        FrontmostCase{"active_window_moved_past_the_screen_focus_kept",
                      [](const Scene& s) {
                        moveActive(s, 20000, 10);
                        focus(s, s.client);
                      },
                      false},
        FrontmostCase{"active_window_partly_on_screen",
                      [](const Scene& s) {
                        moveActive(s, -100, -100);
                        focus(s, s.client);
                      },
                      true},
        FrontmostCase{"active_window_unmapped_focus_on_its_other_window",
                      [](const Scene& s) {
                        xcb_unmap_window(s.wm, s.client);
                        focus(s, s.decoy);
                      },
                      false},
        FrontmostCase{"active_window_never_marked_by_the_window_manager",
                      [](const Scene& s) {
                        removeProperty(s.wm, s.client, "WM_STATE");
                        focus(s, s.client);
                      },
                      false}),
    [](const testing::TestParamInfo<FrontmostCase>& param) { return param.param.name; });

TEST(FrontmostWithoutDisplay, NoDisplayMeansNoApplicationAndNoList) {
  const char* saved = std::getenv("DISPLAY");
  std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  EXPECT_FALSE(platform::frontmostApplication());
  // Nor a list, whatever app it is asked for.
  platform::RunningApp self;
  self.pid = getpid();
  self.deadline = platform::posix::Deadline::in(std::chrono::milliseconds(250));
  EXPECT_FALSE(platform::copyOnScreenWindowList(self));
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

}  // namespace
