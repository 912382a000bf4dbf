// An X client for the tests: prints "ready", then "owner" each time XdndSelection is given an
// owner on its display (how a drag, X11's or a native one relayed by Xwayland, begins there),
// until its standard input closes.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(conn)) return 1;
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(conn, &xcb_xfixes_id);
  if (!xfixes || !xfixes->present) return 1;
  std::free(xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 5, 0), nullptr));
  const char name[] = "XdndSelection";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, sizeof name - 1, name), nullptr);
  if (!atom) return 1;
  xcb_window_t window = xcb_generate_id(conn);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_xfixes_select_selection_input(conn, window, atom->atom,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
  std::free(atom);
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
  std::puts("ready");
  std::fflush(stdout);

  pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
      if ((event->response_type & 0x7f) == xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY) {
        std::puts("owner");
        std::fflush(stdout);
      }
      std::free(event);
    }
    if (xcb_connection_has_error(conn)) return 1;
    if (poll(fds, 2, -1) < 0) continue;
    char buffer[64];
    if (fds[1].revents && read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0;
  }
}
