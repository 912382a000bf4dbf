// One managed window at a time, described through the X11 window list: its layer from type and
// state, its alpha from the client or its frame, its outer size, and whether it counts as shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "activeprobe/shown_window.h"
#include "list_reading.h"
#include "platform/x11/probe_session.h"
#include "test_desktop.h"

namespace {

namespace x11 = platform::x11;

using namespace x11test;

constexpr std::uint32_t kOpaque = 0xFFFFFFFF;

// What the test's window manager does with the window.
struct Handling {
  bool frame = false;
  Extents decorations{};
  bool mapFrame = true;
  std::optional<std::uint32_t> frameOpacity;
  std::optional<std::uint32_t> wmState = kNormalState;
  std::optional<std::uint32_t> desktop;
};

struct Placed {
  xcb_connection_t* app;
  xcb_connection_t* wm;
  xcb_window_t client;
  xcb_window_t frame;  // the client itself when not reparented
};

struct Expect {
  std::optional<std::int64_t> layer;
  std::optional<double> alpha;
  std::optional<std::array<double, 2>> size;
  bool shown;
};

struct Row {
  const char* name;
  WindowSpec window;
  Handling handling;
  std::function<void(const Placed&)> tamper;  // extra or hostile properties, or null
  Expect expect;
};

WindowSpec sized(std::uint16_t w, std::uint16_t h, std::uint16_t border = 0) {
  WindowSpec s;
  s.width = w, s.height = h, s.border = border;
  return s;
}
WindowSpec typed(std::vector<std::string> types, std::vector<std::string> states = {}) {
  WindowSpec s;
  s.types = std::move(types), s.states = std::move(states);
  return s;
}
WindowSpec withOpacity(std::uint32_t opacity) {
  WindowSpec s;
  s.opacity = opacity;
  return s;
}
Handling framed(Extents decorations) {
  Handling h;
  h.frame = true, h.decorations = decorations;
  return h;
}

const WindowSpec kPlainWindow{};  // 200 x 150, no type, state or opacity
const Handling kManaged{};        // WM_STATE Normal, no frame
const Expect kOrdinaryShown{0, std::nullopt, std::array<double, 2>{200, 150}, true};
const Expect kOffScreen{std::nullopt, std::nullopt, std::nullopt, false};
Expect layered(std::int64_t layer) {
  return {layer, std::nullopt, std::array<double, 2>{200, 150}, layer == 0};
}
Expect sizedAs(double w, double h) {
  return {0, std::nullopt, std::array<double, 2>{w, h}, w > 60 && h > 60};
}
Expect withAlpha(double alpha) { return {0, alpha, std::array<double, 2>{200, 150}, alpha > 0}; }

using Tamper = std::function<void(const Placed&)>;

// Sets a property of the client window, each value encoded in the given format.
Tamper raw(std::string property, xcb_atom_t type, std::uint8_t format,
           std::vector<std::uint32_t> values) {
  return [=](const Placed& p) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t v : values)
      for (int i = 0; i < format / 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    setProperty(p.app, p.client, property, type, format, bytes.data(),
                static_cast<std::uint32_t>(values.size()));
  };
}
// The same with atoms for values, interned when the row runs.
Tamper rawAtoms(std::string property, xcb_atom_t type, std::uint8_t format,
                std::vector<std::string> names) {
  return [=](const Placed& p) {
    std::vector<std::uint32_t> values;
    for (const auto& n : names) values.push_back(atom(p.app, n));
    raw(property, type, format, values)(p);
  };
}
Tamper frameExtents(std::vector<std::uint32_t> e) {
  return raw("_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 32, std::move(e));
}
Tamper gtkExtents(std::vector<std::uint32_t> e) {
  return raw("_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 32, std::move(e));
}
Tamper opacityAs(xcb_atom_t type, std::uint8_t format) {
  return raw("_NET_WM_WINDOW_OPACITY", type, format, {0});
}
Tamper rootPropertyRemoved(std::string property) {
  return [=](const Placed& p) { removeProperty(p.wm, rootOf(p.wm), property); };
}
// The top-level window (the frame when reparented) moved to where place puts it, given the
// screen's size, as a compositor keeps the windows of a workspace it does not show.
Tamper movedTo(std::function<std::array<std::int32_t, 2>(std::int32_t, std::int32_t)> place) {
  return [=](const Placed& p) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(p.wm)).data;
    auto [x, y] = place(screen->width_in_pixels, screen->height_in_pixels);
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(p.wm, p.frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    sync(p.wm);
  };
}

class WindowDetails : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (HasFatalFailure()) return;
    becomeEwmhManager(wm.get());
  }

  void runRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      // The probe learns atoms once per connection; a row may bring the server new ones.
      x11::forgetProbeSession();
      const Handling& h = row.handling;
      xcb_window_t client = createWindow(app.get(), row.window);
      xcb_window_t frame = client;
      if (h.frame) {
        auto outerW = static_cast<std::uint16_t>(row.window.width + 2 * row.window.border);
        auto outerH = static_cast<std::uint16_t>(row.window.height + 2 * row.window.border);
        frame = reparentIntoFrame(wm.get(), client, outerW, outerH, h.decorations, h.mapFrame);
        if (h.frameOpacity)
          setCardinals(wm.get(), frame, "_NET_WM_WINDOW_OPACITY", {*h.frameOpacity});
      }
      if (h.wmState) setWmState(wm.get(), client, *h.wmState);
      if (h.desktop) setCardinals(wm.get(), client, "_NET_WM_DESKTOP", {*h.desktop});
      if (row.tamper) row.tamper({app.get(), wm.get(), client, frame});
      sync(app.get());
      setStacking(wm.get(), {client});
      setActive(wm.get(), client);

      auto list = readFrontmostWindows();
      ASSERT_TRUE(list);
      ASSERT_EQ(list->size(), 1u);
      const Reading& r = (*list)[0];
      EXPECT_EQ(r.owner, getpid());
      EXPECT_EQ(r.layer, row.expect.layer);
      ASSERT_EQ(r.alpha.has_value(), row.expect.alpha.has_value());
      if (r.alpha) {
        EXPECT_DOUBLE_EQ(*r.alpha, *row.expect.alpha);
      }
      EXPECT_EQ(r.size, row.expect.size);
      EXPECT_EQ(frontmostShows(getpid()), row.expect.shown);

      if (frame != client) xcb_destroy_window(wm.get(), frame);
      xcb_destroy_window(app.get(), client);
      sync(wm.get());
      sync(app.get());
    }
  }
};

TEST_F(WindowDetails, OuterSizeCountsBorderAndFrameButNotShadows) {
  const Tamper none;
  runRows({
      {"plain", sized(200, 150), kManaged, none, kOrdinaryShown},
      {"just_over_60", sized(61, 61), kManaged, none, sizedAs(61, 61)},
      {"width_60", sized(60, 100), kManaged, none, sizedAs(60, 100)},
      {"height_60", sized(100, 60), kManaged, none, sizedAs(100, 60)},
      {"border_on_both_sides", sized(56, 56, 3), kManaged, none, sizedAs(62, 62)},
      {"border_reaching_60", sized(54, 54, 3), kManaged, none, sizedAs(60, 60)},
      {"frame_with_decorations", sized(50, 50), framed({6, 6, 20, 6}), none, sizedAs(62, 76)},
      {"frame_extents_inside_frame_counted_once", sized(100, 100), framed({4, 4, 20, 4}),
       frameExtents({4, 4, 20, 4}), sizedAs(108, 124)},
      {"frame_extents_without_frame_added", sized(58, 58), kManaged, frameExtents({2, 2, 10, 2}),
       sizedAs(62, 70)},
      {"gtk_shadows_taken_off", sized(80, 80), kManaged, gtkExtents({10, 10, 10, 10}),
       sizedAs(60, 60)},
      {"gtk_shadows_taken_off_inside_frame", sized(100, 100), framed({0, 0, 0, 0}),
       gtkExtents({10, 10, 10, 10}), sizedAs(80, 80)},
      {"gtk_shadows_larger_than_window", sized(100, 100), kManaged,
       gtkExtents({100, 100, 100, 100}), sizedAs(0, 0)},
      {"frame_extents_too_short", sized(100, 100), kManaged, frameExtents({50, 50, 50}),
       sizedAs(100, 100)},
      {"frame_extents_in_format_16", sized(100, 100), kManaged,
       raw("_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 16, {50, 50, 50, 50}), sizedAs(100, 100)},
      {"frame_extents_past_any_window_size", sized(100, 100), kManaged,
       frameExtents({70000, 0, 0, 0}), sizedAs(100, 100)},
      {"gtk_extents_as_atoms", sized(100, 100), kManaged,
       raw("_GTK_FRAME_EXTENTS", XCB_ATOM_ATOM, 32, {10, 10, 10, 10}), sizedAs(100, 100)},
  });
}

TEST_F(WindowDetails, LayerFollowsTypeAndState) {
  const Tamper none;
  WindowSpec overrideRedirect;
  overrideRedirect.overrideRedirect = true;
  runRows({
      {"no_type", kPlainWindow, kManaged, none, layered(0)},
      {"normal", typed({"_NET_WM_WINDOW_TYPE_NORMAL"}), kManaged, none, layered(0)},
      {"dialog", typed({"_NET_WM_WINDOW_TYPE_DIALOG"}), kManaged, none, layered(0)},
      {"only_unknown_types", typed({"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"}), kManaged, none,
       layered(0)},
      {"first_known_type_wins",
       typed({"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_DOCK",
              "_NET_WM_WINDOW_TYPE_NORMAL"}),
       kManaged, none, layered(20)},
      {"dock", typed({"_NET_WM_WINDOW_TYPE_DOCK"}), kManaged, none, layered(20)},
      {"toolbar", typed({"_NET_WM_WINDOW_TYPE_TOOLBAR"}), kManaged, none, layered(3)},
      {"menu", typed({"_NET_WM_WINDOW_TYPE_MENU"}), kManaged, none, layered(3)},
      {"utility", typed({"_NET_WM_WINDOW_TYPE_UTILITY"}), kManaged, none, layered(3)},
      {"splash", typed({"_NET_WM_WINDOW_TYPE_SPLASH"}), kManaged, none, layered(4)},
      {"dropdown_menu", typed({"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"}), kManaged, none, layered(101)},
      {"popup_menu", typed({"_NET_WM_WINDOW_TYPE_POPUP_MENU"}), kManaged, none, layered(101)},
      {"combo", typed({"_NET_WM_WINDOW_TYPE_COMBO"}), kManaged, none, layered(101)},
      {"tooltip", typed({"_NET_WM_WINDOW_TYPE_TOOLTIP"}), kManaged, none, layered(102)},
      {"notification", typed({"_NET_WM_WINDOW_TYPE_NOTIFICATION"}), kManaged, none, layered(103)},
      {"dnd", typed({"_NET_WM_WINDOW_TYPE_DND"}), kManaged, none, layered(104)},
      {"override_redirect", overrideRedirect, kManaged, none, layered(101)},
      {"above", typed({}, {"_NET_WM_STATE_ABOVE"}), kManaged, none, layered(3)},
      {"below", typed({}, {"_NET_WM_STATE_BELOW"}), kManaged, none, layered(-1)},
      {"dialog_above", typed({"_NET_WM_WINDOW_TYPE_DIALOG"}, {"_NET_WM_STATE_ABOVE"}), kManaged,
       none, layered(3)},
      {"dock_below_stays_dock", typed({"_NET_WM_WINDOW_TYPE_DOCK"}, {"_NET_WM_STATE_BELOW"}),
       kManaged, none, layered(20)},
      {"unrelated_state", typed({}, {"_NET_WM_STATE_MAXIMIZED_VERT"}), kManaged, none, layered(0)},
      {"type_as_cardinal_is_no_type", kPlainWindow, kManaged,
       rawAtoms("_NET_WM_WINDOW_TYPE", XCB_ATOM_CARDINAL, 32, {"_NET_WM_WINDOW_TYPE_DOCK"}),
       layered(0)},
      {"state_in_format_16_is_no_state", kPlainWindow, kManaged,
       rawAtoms("_NET_WM_STATE", XCB_ATOM_ATOM, 16, {"_NET_WM_STATE_ABOVE"}), layered(0)},
  });
}

TEST_F(WindowDetails, AlphaFromClientElseFrame) {
  const Tamper none;
  Handling transparentFrame = framed({0, 0, 0, 0});
  transparentFrame.frameOpacity = 0;
  runRows({
      {"transparent", withOpacity(0), kManaged, none, withAlpha(0.0)},
      {"opaque", withOpacity(kOpaque), kManaged, none, withAlpha(1.0)},
      {"half", withOpacity(0x80000000), kManaged, none, withAlpha(0x80000000 / 4294967295.0)},
      {"barely_visible", withOpacity(1), kManaged, none, withAlpha(1 / 4294967295.0)},
      {"none_set", kPlainWindow, kManaged, none, kOrdinaryShown},
      {"on_frame_only", kPlainWindow, transparentFrame, none, withAlpha(0.0)},
      {"client_before_frame", withOpacity(kOpaque), transparentFrame, none, withAlpha(1.0)},
      {"as_string", kPlainWindow, kManaged, opacityAs(XCB_ATOM_STRING, 8), kOrdinaryShown},
      {"in_format_16", kPlainWindow, kManaged, opacityAs(XCB_ATOM_CARDINAL, 16), kOrdinaryShown},
      {"empty", kPlainWindow, kManaged, raw("_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, 32, {}),
       kOrdinaryShown},
      {"client_of_wrong_kind_frame_transparent", kPlainWindow, transparentFrame,
       opacityAs(XCB_ATOM_STRING, 8), withAlpha(0.0)},
  });
}

TEST_F(WindowDetails, OnlyWindowsOnScreenHaveLayerAndBounds) {
  const Tamper none;
  Handling unmappedFrame = framed({0, 0, 0, 0});
  unmappedFrame.mapFrame = false;
  Handling iconic, unmanaged, otherDesktop, allDesktops, currentDesktop;
  iconic.wmState = kIconicState;
  unmanaged.wmState = std::nullopt;
  otherDesktop.desktop = 1;
  allDesktops.desktop = 0xFFFFFFFF;
  currentDesktop.desktop = 0;
  WindowSpec unmapped;
  unmapped.map = false;
  unmapped.opacity = 0;
  runRows({
      {"unmapped", unmapped, kManaged, none, kOffScreen},
      {"frame_unmapped", kPlainWindow, unmappedFrame, none, kOffScreen},
      {"iconic", kPlainWindow, iconic, none, kOffScreen},
      {"no_wm_state", kPlainWindow, unmanaged, none, kOffScreen},
      {"wm_state_as_cardinal", kPlainWindow, unmanaged,
       raw("WM_STATE", XCB_ATOM_CARDINAL, 32, {1, 0}), kOffScreen},
      {"hidden", typed({}, {"_NET_WM_STATE_HIDDEN"}), kManaged, none, kOffScreen},
      {"other_desktop", kPlainWindow, otherDesktop, none, kOffScreen},
      {"desktop_window", typed({"_NET_WM_WINDOW_TYPE_DESKTOP"}), kManaged, none, kOffScreen},
      {"all_desktops", kPlainWindow, allDesktops, none, kOrdinaryShown},
      {"current_desktop", kPlainWindow, currentDesktop, none, kOrdinaryShown},
      {"other_desktop_but_no_current_desktop", kPlainWindow, otherDesktop,
       rootPropertyRemoved("_NET_CURRENT_DESKTOP"), kOrdinaryShown},
  });
}

// A window of 200 x 150 placed past an edge of the screen, or reaching onto it by a pixel.
TEST_F(WindowDetails, WindowsWhollyOutsideTheScreenAreNotOnScreen) {
  using Place = std::array<std::int32_t, 2>;
  WindowSpec bordered = sized(200, 150, 5);
  runRows({
      {"right_of_the_screen", kPlainWindow, kManaged,
       movedTo([](std::int32_t w, std::int32_t) { return Place{w, 10}; }), kOffScreen},
      {"below_the_screen", kPlainWindow, kManaged,
       movedTo([](std::int32_t, std::int32_t h) { return Place{10, h}; }), kOffScreen},
      {"left_of_the_screen", kPlainWindow, kManaged,
       movedTo([](std::int32_t, std::int32_t) { return Place{-200, 10}; }), kOffScreen},
      {"above_the_screen", kPlainWindow, kManaged,
       movedTo([](std::int32_t, std::int32_t) { return Place{10, -150}; }), kOffScreen},
      {"a_whole_screen_away", kPlainWindow, kManaged,
       movedTo([](std::int32_t w, std::int32_t) { return Place{w + 440, 250}; }), kOffScreen},
      {"its_frame_outside_the_client_inside_it", kPlainWindow, framed({0, 0, 0, 0}),
       movedTo([](std::int32_t w, std::int32_t) { return Place{w + 10, 0}; }), kOffScreen},
      {"one_pixel_on_at_the_left", kPlainWindow, kManaged,
       movedTo([](std::int32_t, std::int32_t) { return Place{-199, 10}; }), kOrdinaryShown},
      {"one_pixel_on_at_the_bottom_right", kPlainWindow, kManaged,
       movedTo([](std::int32_t w, std::int32_t h) { return Place{w - 1, h - 1}; }),
       kOrdinaryShown},
      {"only_its_border_on_screen", bordered, kManaged,
       movedTo([](std::int32_t, std::int32_t) { return Place{-205, 10}; }), sizedAs(210, 160)},
      {"only_its_frames_decoration_on_screen", sized(200, 150), framed({0, 0, 0, 20}),
       movedTo([](std::int32_t, std::int32_t) { return Place{10, -150}; }), sizedAs(200, 170)},
  });
}

}  // namespace
