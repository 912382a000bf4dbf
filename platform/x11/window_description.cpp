// Fetching window details in batches (one round for the client windows' own state, one per
// level of frames above them, one for the frames' geometry), and describing a window for the list.
#include "window_description.h"

#include <algorithm>
#include <array>

#include "await_reply.h"
#include "platform/platform.h"
#include "property_read.h"
#include "window_layer.h"

namespace platform::x11 {

namespace {

// Window sizes are 16-bit in X; a larger extent is a hostile or broken property.
constexpr std::uint32_t kMaxExtent = 0xFFFF;
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::uint32_t kIcccmNormalState = 1;
constexpr double kOpaque = 4294967295.0;  // 0xFFFFFFFF, full opacity
constexpr std::uint32_t kMaxListedAtoms = 64;

}  // namespace

// Outside the anonymous namespace, as DetailsRequest, declared in the header, holds them.
struct ClientRequest {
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
  // On screen as far as the window's own state tells, before its type and state atoms are named.
  bool onScreen = false;
  LayerTraits traits;
  std::vector<xcb_atom_t> types, states;  // _NET_WM_WINDOW_TYPE, _NET_WM_STATE as listed
  std::optional<std::uint32_t> opacity;
  std::optional<std::array<std::uint32_t, 4>> frameExtents;
  std::optional<std::array<std::uint32_t, 4>> gtkFrameExtents;
  xcb_window_t parent = XCB_WINDOW_NONE;
  xcb_window_t topLevel = XCB_WINDOW_NONE;   // the child of the root holding it: itself or a frame
  std::int64_t ownX = 0, ownY = 0;           // used when not reparented
  std::int64_t ownWidth = 0, ownHeight = 0;
};

struct LevelRequest {
  xcb_query_tree_cookie_t tree{0};
  xcb_get_geometry_cookie_t geometry{0};
  xcb_get_property_cookie_t opacity{0};
};

namespace {

ClientRequest requestClient(const ProbeSession& session, xcb_window_t w) {
  xcb_connection_t* conn = session.connection.conn;
  const Atoms& a = session.atoms;
  ClientRequest p;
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

ClientState awaitClient(const ProbeSession& session, const ListContext& context,
                        const ClientRequest& p) {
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

  auto types = read32(type.get(), XCB_ATOM_ATOM);
  s.types.assign(types.begin(), types.end());
  s.traits.overrideRedirect = attributes->override_redirect;
  auto states = read32(netState.get(), XCB_ATOM_ATOM);
  s.states.assign(states.begin(), states.end());

  // Viewable means every ancestor, the frame included, is mapped too.
  bool onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  if (context.managed) {
    auto icccm = readFirst32(icccmState.get(), a.icccmState);
    auto onDesktop = readFirst32(desktop.get(), XCB_ATOM_CARDINAL);
    onScreen = onScreen && icccm == kIcccmNormalState &&
               (!onDesktop || !context.currentDesktop || *onDesktop == kAllDesktops ||
                *onDesktop == *context.currentDesktop);
  }
  s.onScreen = onScreen;
  s.opacity = readFirst32(opacity.get(), XCB_ATOM_CARDINAL);
  s.frameExtents = readExtents(frameExtents.get());
  s.gtkFrameExtents = readExtents(gtkFrameExtents.get());
  s.parent = tree->parent;
  s.ownX = geometry->x, s.ownY = geometry->y;
  s.ownWidth = std::int64_t{geometry->width} + 2 * std::int64_t{geometry->border_width};
  s.ownHeight = std::int64_t{geometry->height} + 2 * std::int64_t{geometry->border_width};
  return s;
}

// The outer size: the top-level window (the frame when reparented) with its X border. A window
// manager that decorates without reparenting says so in _NET_FRAME_EXTENTS, which is added;
// inside a frame the decorations are already counted. Client-side shadows, which
// _GTK_FRAME_EXTENTS marks inside the client window, are taken off.
void windowBounds(const ClientState& s, bool reparented, std::int64_t topWidth,
                  std::int64_t topHeight, WindowDescription& out) {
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

// A top-level window wholly outside the root's area cannot be seen, whatever its state says: a
// compositor may keep the windows of a workspace not shown mapped, placed where the screen is not
// (wayfire). A window partly on screen is on screen. An unknown screen size tells nothing.
bool overlapsScreen(const Connection& connection, std::int64_t x, std::int64_t y,
                    std::int64_t width, std::int64_t height) {
  if (connection.screenWidth == 0 || connection.screenHeight == 0) return true;
  return x < connection.screenWidth && y < connection.screenHeight && x + width > 0 &&
         y + height > 0;
}

// The type and state atoms read through their names: the first type the probe understands wins,
// none understood means an ordinary window; a desktop or hidden window is not on screen.
void nameTraits(const AtomMeanings& meanings, ClientState& s, bool managed) {
  auto meaning = [&](xcb_atom_t atom) {
    auto it = meanings.find(atom);
    return it == meanings.end() ? AtomMeaning{} : it->second;
  };
  std::optional<WindowType> windowType;
  for (xcb_atom_t atom : s.types) {
    windowType = meaning(atom).type;
    if (windowType) break;
  }
  s.traits.type = windowType.value_or(WindowType::kNormal);
  bool hidden = false;
  for (xcb_atom_t atom : s.states) {
    AtomMeaning m = meaning(atom);
    s.traits.above = s.traits.above || m.above;
    s.traits.below = s.traits.below || m.below;
    hidden = hidden || m.hidden;
  }
  if (s.traits.type == WindowType::kDesktop || (managed && hidden)) s.onScreen = false;
}

}  // namespace

struct DetailsRequest {
  std::vector<xcb_window_t> windows;
  std::vector<ClientRequest> clients;  // one per window
  bool clientsRead = false;
  std::vector<ClientState> states;
  // The climb from each parent to the child of the root, one level for all windows per round.
  // Each level's size and opacity ride along, so the frame's are at hand once the climb ends.
  std::vector<std::size_t> climbing;
  std::vector<LevelRequest> level;  // sent for `climbing`, not read yet
  int depth = 0;
  std::vector<xcb_window_t> at;
  std::vector<std::int64_t> topX, topY, topWidth, topHeight;
  std::vector<std::optional<std::uint32_t>> frameOpacity;
  // Asked with the first level, or alone when no window climbs.
  AtomNamesRequest names;
  AtomMeanings meanings;
};

namespace {

void sendLevel(const ProbeSession& session, DetailsRequest& r) {
  xcb_connection_t* conn = session.connection.conn;
  r.level.clear();
  for (std::size_t i : r.climbing) {
    LevelRequest level;
    level.tree = xcb_query_tree(conn, r.at[i]);
    level.geometry = xcb_get_geometry(conn, r.at[i]);
    if (!r.states[i].opacity)
      level.opacity =
          requestProperty(conn, r.at[i], session.atoms.wmWindowOpacity, XCB_ATOM_CARDINAL, 1);
    r.level.push_back(level);
  }
}

void readClients(const ProbeSession& session, const ListContext& context, DetailsRequest& r) {
  std::size_t count = r.windows.size();
  r.states.reserve(count);
  for (const ClientRequest& p : r.clients) r.states.push_back(awaitClient(session, context, p));
  r.clientsRead = true;
  r.at.assign(count, XCB_WINDOW_NONE);
  r.topX.assign(count, 0);
  r.topY.assign(count, 0);
  r.topWidth.assign(count, 0);
  r.topHeight.assign(count, 0);
  r.frameOpacity.assign(count, std::nullopt);
  std::vector<xcb_atom_t> listed;
  for (const ClientState& s : r.states) {
    if (!s.alive || !s.onScreen) continue;
    listed.insert(listed.end(), s.types.begin(), s.types.end());
    listed.insert(listed.end(), s.states.begin(), s.states.end());
  }
  r.names = requestAtomNames(session.connection.conn, r.meanings, listed);
  for (std::size_t i = 0; i < count; ++i) {
    ClientState& s = r.states[i];
    if (!s.alive || !s.onScreen) continue;
    if (s.parent == session.connection.root) {
      s.topLevel = r.windows[i];
      r.topX[i] = s.ownX, r.topY[i] = s.ownY;
      r.topWidth[i] = s.ownWidth, r.topHeight[i] = s.ownHeight;
    } else {
      r.at[i] = s.parent;
      r.climbing.push_back(i);
    }
  }
  sendLevel(session, r);
}

// Reads the level sent last; sends the next, if any window still climbs.
void readLevel(const ProbeSession& session, DetailsRequest& r) {
  xcb_connection_t* conn = session.connection.conn;
  std::vector<std::size_t> next;
  for (std::size_t k = 0; k < r.climbing.size(); ++k) {
    std::size_t i = r.climbing[k];
    auto tree = awaitReply(xcb_query_tree_reply, conn, r.level[k].tree);
    auto geometry = awaitReply(xcb_get_geometry_reply, conn, r.level[k].geometry);
    PropertyReply opacity = awaitProperty(conn, r.level[k].opacity);
    if (!tree || !geometry || tree->parent == XCB_WINDOW_NONE) {
      r.states[i].alive = false;  // the frame went away: so did the window
    } else if (tree->parent == session.connection.root) {
      r.states[i].topLevel = r.at[i];
      r.topX[i] = geometry->x, r.topY[i] = geometry->y;
      r.topWidth[i] = std::int64_t{geometry->width} + 2 * std::int64_t{geometry->border_width};
      r.topHeight[i] = std::int64_t{geometry->height} + 2 * std::int64_t{geometry->border_width};
      r.frameOpacity[i] = readFirst32(opacity.get(), XCB_ATOM_CARDINAL);
    } else {
      r.at[i] = tree->parent;
      next.push_back(i);
    }
  }
  r.climbing = std::move(next);
  // Parents deeper than this are a server gone strange: those windows never reach the root.
  if (++r.depth >= kMaxTreeDepth) r.climbing.clear();
  sendLevel(session, r);
}

}  // namespace

std::shared_ptr<DetailsRequest> requestWindowDetails(const ProbeSession& session,
                                                     std::span<const xcb_window_t> windows) {
  auto request = std::make_shared<DetailsRequest>();
  request->windows.assign(windows.begin(), windows.end());
  request->clients.reserve(windows.size());
  for (xcb_window_t w : windows) request->clients.push_back(requestClient(session, w));
  return request;
}

const std::vector<xcb_window_t>& windowsAsked(const DetailsRequest& request) {
  return request.windows;
}

std::optional<bool> answeredAlive(const DetailsRequest& request, xcb_window_t window) {
  if (!request.clientsRead) return std::nullopt;
  auto at = std::find(request.windows.begin(), request.windows.end(), window);
  if (at == request.windows.end()) return std::nullopt;
  return request.states[static_cast<std::size_t>(at - request.windows.begin())].alive;
}

void advanceWindowDetails(const ProbeSession& session, const ListContext& context,
                          DetailsRequest& request) {
  if (!request.clientsRead)
    readClients(session, context, request);
  else if (!request.climbing.empty())
    readLevel(session, request);
}

std::vector<WindowDescription> fetchWindowDetails(const ProbeSession& session,
                                                  const ListContext& context,
                                                  std::span<const xcb_window_t> windows) {
  return awaitWindowDetails(session, context, *requestWindowDetails(session, windows));
}

std::vector<WindowDescription> awaitWindowDetails(const ProbeSession& session,
                                                  const ListContext& context,
                                                  DetailsRequest& request) {
  do advanceWindowDetails(session, context, request);
  while (!request.climbing.empty());
  awaitAtomNames(session.connection.conn, request.names, request.meanings);
  request.names = {};
  // A server gone while the names were asked leaves some unknown: nothing is told from those.
  bool alive = isAlive(session.connection);
  auto named = [&](const ClientState& s) {
    auto known = [&](xcb_atom_t atom) {
      return atom == XCB_ATOM_NONE || request.meanings.contains(atom);
    };
    return alive || (std::all_of(s.types.begin(), s.types.end(), known) &&
                     std::all_of(s.states.begin(), s.states.end(), known));
  };

  const std::vector<xcb_window_t>& windows = request.windows;
  std::vector<WindowDescription> details(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    ClientState& s = request.states[i];
    if (!s.alive || !s.onScreen || s.topLevel == XCB_WINDOW_NONE || !named(s)) continue;
    if (!overlapsScreen(session.connection, request.topX[i], request.topY[i],
                        request.topWidth[i], request.topHeight[i]))
      continue;
    nameTraits(request.meanings, s, context.managed);
    if (!s.onScreen) continue;
    bool reparented = s.topLevel != windows[i];
    WindowDescription& d = details[i];
    d.onScreen = true;
    d.layer = windowLayer(s.traits);
    auto opacity = s.opacity ? s.opacity : request.frameOpacity[i];
    if (opacity) d.alpha = *opacity / kOpaque;
    windowBounds(s, reparented, request.topWidth[i], request.topHeight[i], d);
  }
  return details;
}

linux_desktop::WindowFacts windowFacts(std::int32_t ownerPid, const WindowDescription& d) {
  linux_desktop::WindowFacts facts;
  facts.ownerPid = ownerPid;
  // A window gone or off screen has no layer and no bounds: no reading of it passes.
  if (!d.onScreen) return facts;
  facts.onScreen = true;
  facts.layer = d.layer;
  facts.alpha = d.alpha;
  facts.size = {platform::Value(d.width), platform::Value(d.height)};
  return facts;
}

}  // namespace platform::x11
