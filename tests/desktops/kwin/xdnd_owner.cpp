// Prints the X server's XdndSelection owner (a window id, 0 for none): the trace a drag leaves on
// Xwayland, which tells a test that a native drag really started.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(conn)) return 1;
  const char name[] = "XdndSelection";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (!atom) return 1;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom->atom), nullptr);
  if (!owner) return 1;
  std::printf("%u\n", owner->owner);
  std::free(owner);
  std::free(atom);
  xcb_disconnect(conn);
  return 0;
}
