// Interning the probe's atoms: every request goes out before the first reply is awaited. Atoms met
// in window lists are named instead, only those a window carries.
#include "atoms.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "await_reply.h"

namespace platform::x11 {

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
    {"_NET_WM_WINDOW_TYPE", &Atoms::wmWindowType},
    {"_NET_WM_WINDOW_OPACITY", &Atoms::wmWindowOpacity},
    {"_NET_FRAME_EXTENTS", &Atoms::frameExtents},
    {"_GTK_FRAME_EXTENTS", &Atoms::gtkFrameExtents},
    {"WM_STATE", &Atoms::icccmState},
};

// Same order as WindowType.
constexpr std::string_view kWindowTypeNames[kWindowTypeCount] = {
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
  return request;
}

std::optional<Atoms> awaitAtoms(xcb_connection_t* conn, const AtomsRequest& request) {
  Atoms atoms;
  for (std::size_t i = 0; i < request.named.size(); ++i)
    atoms.*kNamedAtoms[i].member = awaitAtom(conn, request.named[i]);
  if (xcb_connection_has_error(conn)) return std::nullopt;
  return atoms;
}

WmPidAtoms internWmPidAtoms(xcb_connection_t* conn) {
  auto pid = intern(conn, "_NET_WM_PID");
  auto utf8 = intern(conn, "UTF8_STRING");
  WmPidAtoms atoms;
  atoms.wmPid = awaitAtom(conn, pid);
  atoms.utf8String = awaitAtom(conn, utf8);
  return atoms;
}

AtomMeaning meaningOfName(std::string_view name) {
  AtomMeaning meaning;
  for (int i = 0; i < kWindowTypeCount; ++i)
    if (kWindowTypeNames[static_cast<std::size_t>(i)] == name)
      meaning.type = static_cast<WindowType>(i);
  meaning.hidden = name == "_NET_WM_STATE_HIDDEN";
  meaning.above = name == "_NET_WM_STATE_ABOVE";
  meaning.below = name == "_NET_WM_STATE_BELOW";
  return meaning;
}

AtomNamesRequest requestAtomNames(xcb_connection_t* conn, const AtomMeanings& known,
                                  std::span<const xcb_atom_t> atoms) {
  std::vector<xcb_atom_t> unknown;
  for (xcb_atom_t atom : atoms)
    if (atom != XCB_ATOM_NONE && !known.contains(atom)) unknown.push_back(atom);
  std::sort(unknown.begin(), unknown.end());
  unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
  AtomNamesRequest request;
  for (xcb_atom_t atom : unknown) request.asked.emplace_back(atom, xcb_get_atom_name(conn, atom));
  return request;
}

void awaitAtomNames(xcb_connection_t* conn, const AtomNamesRequest& request,
                    AtomMeanings& known) {
  for (const auto& [atom, cookie] : request.asked) {
    auto reply = awaitReply(xcb_get_atom_name_reply, conn, cookie);
    if (!reply) continue;  // not kept: a later list may ask again
    // The name's length is the server's word; it may not reach past the reply.
    std::size_t length = std::min<std::size_t>(xcb_get_atom_name_name_length(reply.get()),
                                               trailingBytes(reply.get()));
    known[atom] = meaningOfName({xcb_get_atom_name_name(reply.get()), length});
  }
}

}  // namespace platform::x11
