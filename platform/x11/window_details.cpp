// Fetching window details in batches: one round for the client windows' own state, one per
// level of frames above them, one for the frames' geometry.
#include "window_details.h"

#include <algorithm>
#include <array>

#include "await_reply.h"
#include "property_read.h"
#include "window_layer.h"

namespace x11 {

namespace {

// Window sizes are 16-bit in X; a larger extent is a hostile or broken property.
constexpr std::uint32_t kMaxExtent = 0xFFFF;
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::uint32_t kIcccmNormalState = 1;
constexpr double kOpaque = 4294967295.0;  // 0xFFFFFFFF, full opacity
constexpr std::uint32_t kMaxListedAtoms = 64;
constexpr int kMaxDepth = 64;

struct Pending {
  xcb_get_window_attributes_cookie_t attributes{0};
  xcb_get_geometry_cookie_t geometry{0};
  xcb_query_tree_cookie_t tree{0};
  xcb_get_property_cookie_t icccmState{0};
  xcb_get_property_cookie_t netState{0};
  xcb_get_property_cookie_t desktop{0};
  xcb_get_property_cookie_t type{0};
  xcb_get_property_cookie_t opacity{0};
  xcb_get_property_cookie_t frameExtents{0};
  xcb_get_property_cookie_t gtkFrameExtents{0};
};

// What the first round tells about one client window.
struct ClientState {
  bool alive = false;
  bool onScreen = false;
  LayerTraits traits;
  std::optional<std::uint32_t> opacity;
  std::optional<std::array<std::uint32_t, 4>> frameExtents;
  std::optional<std::array<std::uint32_t, 4>> gtkFrameExtents;
  xcb_window_t parent = XCB_WINDOW_NONE;
  xcb_window_t topLevel = XCB_WINDOW_NONE;   // the child of the root holding it: itself or a frame
  std::int64_t ownWidth = 0, ownHeight = 0;  // used when not reparented
};

Pending requestClient(const ProbeSession& session, xcb_window_t w) {
  xcb_connection_t* conn = session.connection.conn;
  const Atoms& a = session.atoms;
  Pending p;
  p.attributes = xcb_get_window_attributes(conn, w);
  p.geometry = xcb_get_geometry(conn, w);
  p.tree = xcb_query_tree(conn, w);
  p.icccmState = requestProperty(conn, w, a.icccmState, a.icccmState, 2);
  p.netState = requestProperty(conn, w, a.wmState, XCB_ATOM_ATOM, kMaxListedAtoms);
  p.desktop = requestProperty(conn, w, a.wmDesktop, XCB_ATOM_CARDINAL, 1);
  p.type = requestProperty(conn, w, a.wmWindowType, XCB_ATOM_ATOM, kMaxListedAtoms);
  p.opacity = requestProperty(conn, w, a.wmWindowOpacity, XCB_ATOM_CARDINAL, 1);
  p.frameExtents = requestProperty(conn, w, a.frameExtents, XCB_ATOM_CARDINAL, 4);
  p.gtkFrameExtents = requestProperty(conn, w, a.gtkFrameExtents, XCB_ATOM_CARDINAL, 4);
  return p;
}

std::optional<std::array<std::uint32_t, 4>> readExtents(const xcb_get_property_reply_t* reply) {
  auto items = read32(reply, XCB_ATOM_CARDINAL, 4);
  if (items.empty()) return std::nullopt;
  std::array<std::uint32_t, 4> extents{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (items[i] > kMaxExtent) return std::nullopt;
    extents[i] = items[i];
  }
  return extents;
}

bool contains(std::span<const std::uint32_t> atoms, xcb_atom_t atom) {
  return atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

ClientState awaitClient(const ProbeSession& session, const ListContext& context, const Pending& p) {
  xcb_connection_t* conn = session.connection.conn;
  const Atoms& a = session.atoms;
  auto attributes = awaitReply(xcb_get_window_attributes_reply, conn, p.attributes);
  auto geometry = awaitReply(xcb_get_geometry_reply, conn, p.geometry);
  auto tree = awaitReply(xcb_query_tree_reply, conn, p.tree);
  PropertyReply icccmState = awaitProperty(conn, p.icccmState);
  PropertyReply netState = awaitProperty(conn, p.netState);
  PropertyReply desktop = awaitProperty(conn, p.desktop);
  PropertyReply type = awaitProperty(conn, p.type);
  PropertyReply opacity = awaitProperty(conn, p.opacity);
  PropertyReply frameExtents = awaitProperty(conn, p.frameExtents);
  PropertyReply gtkFrameExtents = awaitProperty(conn, p.gtkFrameExtents);

  ClientState s;
  s.alive = attributes && geometry && tree && tree->root == session.connection.root;
  if (!s.alive) return s;

  // The first type the probe understands wins; none understood means an ordinary window.
  std::optional<WindowType> windowType;
  for (std::uint32_t atom : read32(type.get(), XCB_ATOM_ATOM)) {
    windowType = windowTypeOf(a, atom);
    if (windowType) break;
  }
  s.traits.type = windowType.value_or(WindowType::kNormal);
  s.traits.overrideRedirect = attributes->override_redirect;
  auto states = read32(netState.get(), XCB_ATOM_ATOM);
  s.traits.above = contains(states, a.wmStateAbove);
  s.traits.below = contains(states, a.wmStateBelow);

  // Viewable means every ancestor, the frame included, is mapped too.
  bool onScreen =
      attributes->map_state == XCB_MAP_STATE_VIEWABLE && s.traits.type != WindowType::kDesktop;
  if (context.managed) {
    auto icccm = readFirst32(icccmState.get(), a.icccmState);
    auto onDesktop = readFirst32(desktop.get(), XCB_ATOM_CARDINAL);
    onScreen = onScreen && icccm == kIcccmNormalState && !contains(states, a.wmStateHidden) &&
               (!onDesktop || !context.currentDesktop || *onDesktop == kAllDesktops ||
                *onDesktop == *context.currentDesktop);
  }
  s.onScreen = onScreen;
  s.opacity = readFirst32(opacity.get(), XCB_ATOM_CARDINAL);
  s.frameExtents = readExtents(frameExtents.get());
  s.gtkFrameExtents = readExtents(gtkFrameExtents.get());
  s.parent = tree->parent;
  s.ownWidth = std::int64_t{geometry->width} + 2 * std::int64_t{geometry->border_width};
  s.ownHeight = std::int64_t{geometry->height} + 2 * std::int64_t{geometry->border_width};
  return s;
}

// The outer size: the top-level window (the frame when reparented) with its X border. A window
// manager that decorates without reparenting says so in _NET_FRAME_EXTENTS, which is added;
// inside a frame the decorations are already counted. Client-side shadows, which
// _GTK_FRAME_EXTENTS marks inside the client window, are taken off.
void windowBounds(const ClientState& s, bool reparented, std::int64_t topWidth,
                  std::int64_t topHeight, WindowDetails& out) {
  std::int64_t width = topWidth, height = topHeight;
  if (!reparented && s.frameExtents) {
    const auto& e = *s.frameExtents;  // left, right, top, bottom
    width += std::int64_t{e[0]} + e[1];
    height += std::int64_t{e[2]} + e[3];
  }
  if (s.gtkFrameExtents) {
    const auto& e = *s.gtkFrameExtents;
    width -= std::int64_t{e[0]} + e[1];
    height -= std::int64_t{e[2]} + e[3];
  }
  out.width = std::max<std::int64_t>(width, 0);
  out.height = std::max<std::int64_t>(height, 0);
}

}  // namespace

std::vector<WindowDetails> fetchWindowDetails(const ProbeSession& session,
                                              const ListContext& context,
                                              std::span<const xcb_window_t> windows) {
  xcb_connection_t* conn = session.connection.conn;
  xcb_window_t root = session.connection.root;

  std::vector<Pending> pending;
  pending.reserve(windows.size());
  for (xcb_window_t w : windows) pending.push_back(requestClient(session, w));
  std::vector<ClientState> states;
  states.reserve(windows.size());
  for (const Pending& p : pending) states.push_back(awaitClient(session, context, p));

  // Climb from each parent to the child of the root, one level for all windows per round. Each
  // level's size and opacity ride along, so the frame's are at hand once the climb ends.
  std::vector<std::size_t> climbing;
  std::vector<xcb_window_t> at(windows.size(), XCB_WINDOW_NONE);
  std::vector<std::int64_t> topWidth(windows.size()), topHeight(windows.size());
  std::vector<std::optional<std::uint32_t>> frameOpacity(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    ClientState& s = states[i];
    if (!s.alive || !s.onScreen) continue;
    if (s.parent == root) {
      s.topLevel = windows[i];
      topWidth[i] = s.ownWidth, topHeight[i] = s.ownHeight;
    } else {
      at[i] = s.parent;
      climbing.push_back(i);
    }
  }
  struct LevelRequest {
    xcb_query_tree_cookie_t tree{0};
    xcb_get_geometry_cookie_t geometry{0};
    xcb_get_property_cookie_t opacity{0};
  };
  for (int depth = 0; depth < kMaxDepth && !climbing.empty(); ++depth) {
    std::vector<LevelRequest> level;
    for (std::size_t i : climbing) {
      LevelRequest r;
      r.tree = xcb_query_tree(conn, at[i]);
      r.geometry = xcb_get_geometry(conn, at[i]);
      if (!states[i].opacity)
        r.opacity =
            requestProperty(conn, at[i], session.atoms.wmWindowOpacity, XCB_ATOM_CARDINAL, 1);
      level.push_back(r);
    }
    std::vector<std::size_t> next;
    for (std::size_t k = 0; k < climbing.size(); ++k) {
      std::size_t i = climbing[k];
      auto tree = awaitReply(xcb_query_tree_reply, conn, level[k].tree);
      auto geometry = awaitReply(xcb_get_geometry_reply, conn, level[k].geometry);
      PropertyReply opacity = awaitProperty(conn, level[k].opacity);
      if (!tree || !geometry || tree->parent == XCB_WINDOW_NONE) {
        states[i].alive = false;  // the frame went away: so did the window
      } else if (tree->parent == root) {
        states[i].topLevel = at[i];
        topWidth[i] = std::int64_t{geometry->width} + 2 * std::int64_t{geometry->border_width};
        topHeight[i] = std::int64_t{geometry->height} + 2 * std::int64_t{geometry->border_width};
        frameOpacity[i] = readFirst32(opacity.get(), XCB_ATOM_CARDINAL);
      } else {
        at[i] = tree->parent;
        next.push_back(i);
      }
    }
    climbing = std::move(next);
  }

  std::vector<WindowDetails> details(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const ClientState& s = states[i];
    if (!s.alive || !s.onScreen || s.topLevel == XCB_WINDOW_NONE) continue;
    bool reparented = s.topLevel != windows[i];
    WindowDetails& d = details[i];
    d.onScreen = true;
    d.layer = windowLayer(s.traits);
    auto opacity = s.opacity ? s.opacity : frameOpacity[i];
    if (opacity) d.alpha = *opacity / kOpaque;
    windowBounds(s, reparented, topWidth[i], topHeight[i], d);
  }
  return details;
}

}  // namespace x11
