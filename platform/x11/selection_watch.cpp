// XFixes selection notifications for XdndSelection, subscribed once and drained without waiting.
#include "selection_watch.h"

#include <xcb/xfixes.h>

#include <cstring>

#include "await_reply.h"

namespace platform::x11 {

namespace {

constexpr char kDragSelection[] = "XdndSelection";

}  // namespace

SelectionWatch watchDragSelection(const Connection& c) {
  SelectionWatch watch;
  // Asked ahead and followed by a round trip, so reading the cached answer cannot block.
  xcb_prefetch_extension_data(c.conn, &xcb_xfixes_id);
  if (!roundTrip(c.conn)) return watch;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c.conn, &xcb_xfixes_id);
  if (!ext || !ext->present) return watch;
  auto versionCookie =
      xcb_xfixes_query_version(c.conn, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION);
  auto atomCookie = xcb_intern_atom(c.conn, 0, std::strlen(kDragSelection), kDragSelection);
  auto version = awaitReply(xcb_xfixes_query_version_reply, c.conn, versionCookie);
  auto atom = awaitReply(xcb_intern_atom_reply, c.conn, atomCookie);
  if (!version || !atom || atom->atom == XCB_ATOM_NONE) return watch;
  xcb_xfixes_select_selection_input(c.conn, c.root, atom->atom,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
  xcb_flush(c.conn);
  watch.active = true;
  watch.notifyType = static_cast<std::uint8_t>(ext->first_event + XCB_XFIXES_SELECTION_NOTIFY);
  watch.selection = atom->atom;
  return watch;
}

bool isTakeover(const SelectionWatch& watch, const xcb_generic_event_t* event) {
  // Only the server's own notifications count: a forged (SendEvent) copy has the top bit set.
  if (!watch.active || event->response_type != watch.notifyType) return false;
  const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
  return notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
         notify->selection == watch.selection && notify->owner != XCB_NONE;
}

}  // namespace platform::x11
