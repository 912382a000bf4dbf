// The mouse as X clients see it, through XTest on the session's X display (Xwayland): reads
// commands (move X Y, press, release) one a line and answers "ok" once the server has each, or
// "error" and ends. Moves are absolute XTest motion, never warps: an Xwayland that forwards XTest
// to its compositor (libei) passes motion on, while a warp stays inside Xwayland.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A round trip: the fake input before it is processed once its reply is back.
bool synced(xcb_connection_t* conn) {
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
  return !xcb_connection_has_error(conn);
}

}  // namespace

int main() {
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  const xcb_query_extension_reply_t* xtest =
      xcb_connection_has_error(conn) ? nullptr : xcb_get_extension_data(conn, &xcb_test_id);
  if (!xtest || !xtest->present) {
    std::puts("error");
    return 1;
  }
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
  // An Xwayland built with libei sets up its link to the compositor at the first XTest request and
  // drops that request: the first one is a move to where the pointer already is. The link comes up
  // after the reply; a request before it is lost too ("device is not emulating"), so it gets a
  // moment.
  xcb_query_pointer_reply_t* at = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr);
  if (at) {
    xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, at->root_x, at->root_y, 0);
    std::free(at);
  }
  if (!at || !synced(conn)) {
    std::puts("error");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::puts("ok");
  std::fflush(stdout);

  char line[128];
  while (std::fgets(line, sizeof line, stdin)) {
    int x = 0, y = 0;
    if (std::sscanf(line, "move %d %d", &x, &y) == 2) {
      xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    } else if (std::strncmp(line, "press", 5) == 0) {
      xcb_test_fake_input(conn, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    } else if (std::strncmp(line, "release", 7) == 0) {
      xcb_test_fake_input(conn, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    } else {
      std::puts("error");
      return 1;
    }
    if (!synced(conn)) {
      std::puts("error");
      return 1;
    }
    std::puts("ok");
    std::fflush(stdout);
  }
  xcb_disconnect(conn);
  return 0;
}
