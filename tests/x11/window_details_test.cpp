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
  std::function<void(const Placed&)> tamper;  // extra or hostile properties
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

const Expect kOrdinaryShown{0, std::nullopt, std::array<double, 2>{200, 150}, true};
const Expect kOffScreen{std::nullopt, std::nullopt, std::nullopt, false};
Expect layered(std::int64_t layer) {
  return {layer, std::nullopt, std::array<double, 2>{200, 150}, layer == 0};
}
Expect sizedAs(double w, double h) { return {0, std::nullopt, std::array<double, 2>{w, h}, w > 60 && h > 60}; }
Expect withAlpha(double alpha) {
  return {0, alpha, std::array<double, 2>{200, 150}, alpha > 0};
}

void setFrameExtents(const Placed& p, std::vector<std::uint32_t> e) {
  setCardinals(p.wm, p.client, "_NET_FRAME_EXTENTS", e);
}
void setGtkExtents(const Placed& p, std::vector<std::uint32_t> e) {
  setCardinals(p.app, p.client, "_GTK_FRAME_EXTENTS", e);
}
void setOpacityBytes(const Placed& p, xcb_atom_t type, std::uint8_t format) {
  std::uint32_t zero = 0;
  setProperty(p.app, p.client, "_NET_WM_WINDOW_OPACITY", type, format, &zero,
              format == 8 ? 4 : format == 16 ? 2 : 1);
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
        if (h.frameOpacity) setCardinals(wm.get(), frame, "_NET_WM_WINDOW_OPACITY", {*h.frameOpacity});
      }
      if (h.wmState) setWmState(wm.get(), client, *h.wmState);
      if (h.desktop) setCardinals(wm.get(), client, "_NET_WM_DESKTOP", {*h.desktop});
      if (row.tamper) row.tamper({app.get(), wm.get(), client, frame});
      sync(app.get());
      setStacking(wm.get(), {client});
      setActive(wm.get(), client);

      auto list = readWindowList();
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
      EXPECT_EQ(hasShownWindow(getpid()), row.expect.shown);

      if (frame != client) xcb_destroy_window(wm.get(), frame);
      xcb_destroy_window(app.get(), client);
      sync(wm.get());
      sync(app.get());
    }
  }
};

TEST_F(WindowDetails, OuterSizeCountsBorderAndFrameButNotShadows) {
  runRows({
      {"plain", sized(200, 150), {}, nullptr, kOrdinaryShown},
      {"just_over_60", sized(61, 61), {}, nullptr, sizedAs(61, 61)},
      {"width_60", sized(60, 100), {}, nullptr, sizedAs(60, 100)},
      {"height_60", sized(100, 60), {}, nullptr, sizedAs(100, 60)},
      {"border_on_both_sides", sized(56, 56, 3), {}, nullptr, sizedAs(62, 62)},
      {"border_reaching_60", sized(54, 54, 3), {}, nullptr, sizedAs(60, 60)},
      {"frame_with_decorations", sized(50, 50), framed({6, 6, 20, 6}), nullptr, sizedAs(62, 76)},
      {"frame_extents_inside_frame_counted_once", sized(100, 100), framed({4, 4, 20, 4}),
       [](const Placed& p) { setFrameExtents(p, {4, 4, 20, 4}); }, sizedAs(108, 124)},
      {"frame_extents_without_frame_added", sized(58, 58), {},
       [](const Placed& p) { setFrameExtents(p, {2, 2, 10, 2}); }, sizedAs(62, 70)},
      {"gtk_shadows_taken_off", sized(80, 80), {},
       [](const Placed& p) { setGtkExtents(p, {10, 10, 10, 10}); }, sizedAs(60, 60)},
      {"gtk_shadows_taken_off_inside_frame", sized(100, 100), framed({0, 0, 0, 0}),
       [](const Placed& p) { setGtkExtents(p, {10, 10, 10, 10}); }, sizedAs(80, 80)},
      {"gtk_shadows_larger_than_window", sized(100, 100), {},
       [](const Placed& p) { setGtkExtents(p, {100, 100, 100, 100}); }, sizedAs(0, 0)},
      {"frame_extents_too_short", sized(100, 100), {},
       [](const Placed& p) { setFrameExtents(p, {50, 50, 50}); }, sizedAs(100, 100)},
      {"frame_extents_in_format_16", sized(100, 100), {},
       [](const Placed& p) {
         std::uint16_t e[] = {50, 50, 50, 50};
         setProperty(p.wm, p.client, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 16, e, 4);
       },
       sizedAs(100, 100)},
      {"frame_extents_past_any_window_size", sized(100, 100), {},
       [](const Placed& p) { setFrameExtents(p, {70000, 0, 0, 0}); }, sizedAs(100, 100)},
      {"gtk_extents_as_atoms", sized(100, 100), {},
       [](const Placed& p) {
         std::uint32_t e[] = {10, 10, 10, 10};
         setProperty(p.app, p.client, "_GTK_FRAME_EXTENTS", XCB_ATOM_ATOM, 32, e, 4);
       },
       sizedAs(100, 100)},
  });
}

TEST_F(WindowDetails, LayerFollowsTypeAndState) {
  runRows({
      {"no_type", {}, {}, nullptr, layered(0)},
      {"normal", typed({"_NET_WM_WINDOW_TYPE_NORMAL"}), {}, nullptr, layered(0)},
      {"dialog", typed({"_NET_WM_WINDOW_TYPE_DIALOG"}), {}, nullptr, layered(0)},
      {"only_unknown_types", typed({"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"}), {}, nullptr, layered(0)},
      {"first_known_type_wins", typed({"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                       "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NORMAL"}),
       {}, nullptr, layered(20)},
      {"dock", typed({"_NET_WM_WINDOW_TYPE_DOCK"}), {}, nullptr, layered(20)},
      {"toolbar", typed({"_NET_WM_WINDOW_TYPE_TOOLBAR"}), {}, nullptr, layered(3)},
      {"menu", typed({"_NET_WM_WINDOW_TYPE_MENU"}), {}, nullptr, layered(3)},
      {"utility", typed({"_NET_WM_WINDOW_TYPE_UTILITY"}), {}, nullptr, layered(3)},
      {"splash", typed({"_NET_WM_WINDOW_TYPE_SPLASH"}), {}, nullptr, layered(4)},
      {"dropdown_menu", typed({"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"}), {}, nullptr, layered(101)},
      {"popup_menu", typed({"_NET_WM_WINDOW_TYPE_POPUP_MENU"}), {}, nullptr, layered(101)},
      {"combo", typed({"_NET_WM_WINDOW_TYPE_COMBO"}), {}, nullptr, layered(101)},
      {"tooltip", typed({"_NET_WM_WINDOW_TYPE_TOOLTIP"}), {}, nullptr, layered(102)},
      {"notification", typed({"_NET_WM_WINDOW_TYPE_NOTIFICATION"}), {}, nullptr, layered(103)},
      {"dnd", typed({"_NET_WM_WINDOW_TYPE_DND"}), {}, nullptr, layered(104)},
      {"override_redirect", [] { WindowSpec s; s.overrideRedirect = true; return s; }(), {},
       nullptr, layered(101)},
      {"above", typed({}, {"_NET_WM_STATE_ABOVE"}), {}, nullptr, layered(3)},
      {"below", typed({}, {"_NET_WM_STATE_BELOW"}), {}, nullptr, layered(-1)},
      {"dialog_above", typed({"_NET_WM_WINDOW_TYPE_DIALOG"}, {"_NET_WM_STATE_ABOVE"}), {},
       nullptr, layered(3)},
      {"dock_below_stays_dock", typed({"_NET_WM_WINDOW_TYPE_DOCK"}, {"_NET_WM_STATE_BELOW"}), {},
       nullptr, layered(20)},
      {"unrelated_state", typed({}, {"_NET_WM_STATE_MAXIMIZED_VERT"}), {}, nullptr, layered(0)},
      {"type_as_cardinal_is_no_type", {}, {},
       [](const Placed& p) {
         setCardinals(p.app, p.client, "_NET_WM_WINDOW_TYPE",
                      {atom(p.app, "_NET_WM_WINDOW_TYPE_DOCK")});
       },
       layered(0)},
      {"state_in_format_16_is_no_state", {}, {},
       [](const Placed& p) {
         xcb_atom_t above = atom(p.app, "_NET_WM_STATE_ABOVE");
         std::uint16_t halves[] = {static_cast<std::uint16_t>(above),
                                   static_cast<std::uint16_t>(above >> 16)};
         setProperty(p.app, p.client, "_NET_WM_STATE", XCB_ATOM_ATOM, 16, halves, 2);
       },
       layered(0)},
  });
}

TEST_F(WindowDetails, AlphaFromClientElseFrame) {
  runRows({
      {"transparent", withOpacity(0), {}, nullptr, withAlpha(0.0)},
      {"opaque", withOpacity(kOpaque), {}, nullptr, withAlpha(1.0)},
      {"half", withOpacity(0x80000000), {}, nullptr, withAlpha(0x80000000 / 4294967295.0)},
      {"barely_visible", withOpacity(1), {}, nullptr, withAlpha(1 / 4294967295.0)},
      {"none_set", {}, {}, nullptr, kOrdinaryShown},
      {"on_frame_only", {}, [] { Handling h = framed({0, 0, 0, 0}); h.frameOpacity = 0; return h; }(),
       nullptr, withAlpha(0.0)},
      {"client_before_frame", withOpacity(kOpaque),
       [] { Handling h = framed({0, 0, 0, 0}); h.frameOpacity = 0; return h; }(), nullptr,
       withAlpha(1.0)},
      {"as_string", {}, {}, [](const Placed& p) { setOpacityBytes(p, XCB_ATOM_STRING, 8); },
       kOrdinaryShown},
      {"in_format_16", {}, {}, [](const Placed& p) { setOpacityBytes(p, XCB_ATOM_CARDINAL, 16); },
       kOrdinaryShown},
      {"empty", {}, {},
       [](const Placed& p) {
         setProperty(p.app, p.client, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, 32, nullptr, 0);
       },
       kOrdinaryShown},
      {"client_of_wrong_kind_frame_transparent", {},
       [] { Handling h = framed({0, 0, 0, 0}); h.frameOpacity = 0; return h; }(),
       [](const Placed& p) { setOpacityBytes(p, XCB_ATOM_STRING, 8); }, withAlpha(0.0)},
  });
}

TEST_F(WindowDetails, OnlyWindowsOnScreenHaveLayerAndBounds) {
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
      {"unmapped", unmapped, {}, nullptr, kOffScreen},
      {"frame_unmapped", {}, unmappedFrame, nullptr, kOffScreen},
      {"iconic", {}, iconic, nullptr, kOffScreen},
      {"no_wm_state", {}, unmanaged, nullptr, kOffScreen},
      {"wm_state_as_cardinal", {}, unmanaged,
       [](const Placed& p) { setCardinals(p.wm, p.client, "WM_STATE", {kNormalState, 0}); },
       kOffScreen},
      {"hidden", typed({}, {"_NET_WM_STATE_HIDDEN"}), {}, nullptr, kOffScreen},
      {"other_desktop", {}, otherDesktop, nullptr, kOffScreen},
      {"desktop_window", typed({"_NET_WM_WINDOW_TYPE_DESKTOP"}), {}, nullptr, kOffScreen},
      {"all_desktops", {}, allDesktops, nullptr, kOrdinaryShown},
      {"current_desktop", {}, currentDesktop, nullptr, kOrdinaryShown},
      {"other_desktop_but_no_current_desktop", {}, otherDesktop,
       [](const Placed& p) { removeProperty(p.wm, rootOf(p.wm), "_NET_CURRENT_DESKTOP"); },
       kOrdinaryShown},
  });
}

}  // namespace
