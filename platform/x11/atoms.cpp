// Interning the probe's atoms: every request goes out before the first reply is awaited.
#include "atoms.h"

#include <cstring>
#include <vector>

#include "await_reply.h"

namespace x11 {

namespace {

struct NamedAtom {
  const char* name;
  xcb_atom_t Atoms::*member;
};

constexpr NamedAtom kNamedAtoms[] = {
    {"_NET_SUPPORTING_WM_CHECK", &Atoms::supportingWmCheck},
    {"_NET_ACTIVE_WINDOW", &Atoms::activeWindow},
    {"_NET_CLIENT_LIST_STACKING", &Atoms::clientListStacking},
    {"_NET_CLIENT_LIST", &Atoms::clientList},
    {"_NET_CURRENT_DESKTOP", &Atoms::currentDesktop},
    {"_NET_WM_DESKTOP", &Atoms::wmDesktop},
    {"_NET_WM_STATE", &Atoms::wmState},
    {"_NET_WM_STATE_HIDDEN", &Atoms::wmStateHidden},
    {"_NET_WM_STATE_ABOVE", &Atoms::wmStateAbove},
    {"_NET_WM_STATE_BELOW", &Atoms::wmStateBelow},
    {"_NET_WM_WINDOW_TYPE", &Atoms::wmWindowType},
    {"_NET_WM_WINDOW_OPACITY", &Atoms::wmWindowOpacity},
    {"_NET_FRAME_EXTENTS", &Atoms::frameExtents},
    {"_GTK_FRAME_EXTENTS", &Atoms::gtkFrameExtents},
    {"_NET_WM_PID", &Atoms::wmPid},
    {"WM_STATE", &Atoms::icccmState},
    {"UTF8_STRING", &Atoms::utf8String},
};

// Same order as WindowType.
constexpr const char* kWindowTypeNames[kWindowTypeCount] = {
    "_NET_WM_WINDOW_TYPE_NORMAL",        "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DESKTOP",       "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",       "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",       "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",       "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",         "_NET_WM_WINDOW_TYPE_DND",
};

xcb_intern_atom_cookie_t intern(xcb_connection_t* conn, const char* name) {
  return xcb_intern_atom(conn, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
}

xcb_atom_t awaitAtom(xcb_connection_t* conn, xcb_intern_atom_cookie_t cookie) {
  auto reply = awaitReply(xcb_intern_atom_reply, conn, cookie);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

AtomsRequest requestAtoms(xcb_connection_t* conn) {
  AtomsRequest request;
  for (const NamedAtom& a : kNamedAtoms) request.named.push_back(intern(conn, a.name));
  for (const char* name : kWindowTypeNames) request.types.push_back(intern(conn, name));
  return request;
}

std::optional<Atoms> awaitAtoms(xcb_connection_t* conn, const AtomsRequest& request) {
  Atoms atoms;
  for (std::size_t i = 0; i < request.named.size(); ++i)
    atoms.*kNamedAtoms[i].member = awaitAtom(conn, request.named[i]);
  for (std::size_t i = 0; i < request.types.size(); ++i)
    atoms.windowTypes[i] = awaitAtom(conn, request.types[i]);
  if (xcb_connection_has_error(conn)) return std::nullopt;
  return atoms;
}

std::optional<WindowType> windowTypeOf(const Atoms& atoms, xcb_atom_t atom) {
  if (atom == XCB_ATOM_NONE) return std::nullopt;
  for (int i = 0; i < kWindowTypeCount; ++i)
    if (atoms.windowTypes[static_cast<std::size_t>(i)] == atom) return static_cast<WindowType>(i);
  return std::nullopt;
}

}  // namespace x11
