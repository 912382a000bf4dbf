// The X11 probe's questions and nothing else: the same requests in the same three rounds after the
// connection's setup (atoms and the focus; the root's properties, every client's owner and the
// focused window's own state; the window manager's check and the frame above the focused window),
// asked with plain libxcb, no deadline, no guard, no answer made of them. What the probe costs
// beyond this program is its own doing; what this costs beyond the floor is the server's answers.
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::array kAtomNames = {"_NET_SUPPORTING_WM_CHECK",
                                   "_NET_ACTIVE_WINDOW",
                                   "_NET_CLIENT_LIST_STACKING",
                                   "_NET_CLIENT_LIST",
                                   "_NET_CURRENT_DESKTOP",
                                   "_NET_WM_DESKTOP",
                                   "_NET_WM_STATE",
                                   "_NET_WM_WINDOW_TYPE",
                                   "_NET_WM_WINDOW_OPACITY",
                                   "_NET_FRAME_EXTENTS",
                                   "_GTK_FRAME_EXTENTS",
                                   "WM_STATE"};
enum Atom : std::size_t {
  kCheck,
  kActive,
  kStacking,
  kClientList,
  kDesktop,
  kWmDesktop,
  kWmState,
  kType,
  kOpacity,
  kFrameExtents,
  kGtkFrameExtents,
  kIcccmState
};
constexpr std::uint32_t kLongList = 1u << 16;

std::array<xcb_atom_t, kAtomNames.size()> atoms{};

// As the probe does, an atom the server does not know is not asked about.
xcb_get_property_cookie_t ask(xcb_connection_t* c, xcb_window_t w, Atom a, xcb_atom_t type,
                              std::uint32_t length) {
  if (!atoms[a]) return {0};
  return xcb_get_property(c, 0, w, atoms[a], type, 0, length);
}

void drop(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  if (cookie.sequence) std::free(xcb_get_property_reply(c, cookie, nullptr));
}

xcb_window_t firstWindow(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  if (!cookie.sequence) return XCB_WINDOW_NONE;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
  xcb_window_t w = XCB_WINDOW_NONE;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    std::memcpy(&w, xcb_get_property_value(reply), sizeof w);
  std::free(reply);
  return w;
}

}  // namespace

int main() {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(c)) return 0;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

  xcb_prefetch_extension_data(c, &xcb_res_id);
  std::array<xcb_intern_atom_cookie_t, kAtomNames.size()> interned{};
  for (std::size_t i = 0; i < kAtomNames.size(); ++i)
    interned[i] = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])),
                                  kAtomNames[i]);
  xcb_get_input_focus_cookie_t focusCookie = xcb_get_input_focus(c);
  for (std::size_t i = 0; i < kAtomNames.size(); ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, interned[i], nullptr);
    atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
  }
  xcb_get_input_focus_reply_t* focusReply = xcb_get_input_focus_reply(c, focusCookie, nullptr);
  xcb_window_t focus = focusReply ? focusReply->focus : xcb_window_t{XCB_WINDOW_NONE};
  std::free(focusReply);

  auto check = ask(c, root, kCheck, XCB_ATOM_WINDOW, 1);
  auto active = ask(c, root, kActive, XCB_ATOM_WINDOW, 1);
  auto stacking = ask(c, root, kStacking, XCB_ATOM_WINDOW, kLongList);
  auto desktop = ask(c, root, kDesktop, XCB_ATOM_CARDINAL, 1);
  xcb_res_client_id_spec_t everyClient{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  auto owners = xcb_res_query_client_ids(c, 1, &everyClient);
  auto attributes = xcb_get_window_attributes(c, focus);
  auto geometry = xcb_get_geometry(c, focus);
  auto tree = xcb_query_tree(c, focus);
  const std::array ownState = {ask(c, focus, kIcccmState, atoms[kIcccmState], 2),
                               ask(c, focus, kWmState, XCB_ATOM_ATOM, 64),
                               ask(c, focus, kWmDesktop, XCB_ATOM_CARDINAL, 1),
                               ask(c, focus, kType, XCB_ATOM_ATOM, 64),
                               ask(c, focus, kOpacity, XCB_ATOM_CARDINAL, 1),
                               ask(c, focus, kFrameExtents, XCB_ATOM_CARDINAL, 4),
                               ask(c, focus, kGtkFrameExtents, XCB_ATOM_CARDINAL, 4)};
  xcb_window_t checkWindow = firstWindow(c, check);
  drop(c, active);
  drop(c, stacking);
  drop(c, desktop);
  std::free(xcb_res_query_client_ids_reply(c, owners, nullptr));
  std::free(xcb_get_window_attributes_reply(c, attributes, nullptr));
  std::free(xcb_get_geometry_reply(c, geometry, nullptr));
  xcb_query_tree_reply_t* treeReply = xcb_query_tree_reply(c, tree, nullptr);
  xcb_window_t frame = treeReply ? treeReply->parent : xcb_window_t{XCB_WINDOW_NONE};
  std::free(treeReply);
  for (auto cookie : ownState) drop(c, cookie);

  auto verify = ask(c, checkWindow, kCheck, XCB_ATOM_WINDOW, 1);
  auto frameTree = xcb_query_tree(c, frame);
  auto frameGeometry = xcb_get_geometry(c, frame);
  auto frameOpacity = ask(c, frame, kOpacity, XCB_ATOM_CARDINAL, 1);
  drop(c, verify);
  std::free(xcb_query_tree_reply(c, frameTree, nullptr));
  std::free(xcb_get_geometry_reply(c, frameGeometry, nullptr));
  drop(c, frameOpacity);
  return 0;
}
