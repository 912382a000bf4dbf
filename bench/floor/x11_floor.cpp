// The X11 floor: connect to the server named by DISPLAY and make one round trip. No tool that asks
// an X server anything can start faster than this, so the probe is timed against it.
#include <xcb/xcb.h>

#include <cstdlib>

int main() {
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(conn)) return 1;
  xcb_get_input_focus_reply_t* reply =
      xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
  int status = reply ? 0 : 1;
  std::free(reply);
  xcb_disconnect(conn);
  return status;
}
