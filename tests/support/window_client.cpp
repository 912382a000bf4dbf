// A separate X client process for tests and benchmarks: maps windows, prints their ids, and
// keeps them until its standard input closes.
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Options {
  int count = 1;
  // One size per --size given, in order; the last one for the windows after them.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> sizes;
  bool firstIconic = false;
  bool map = true;
  int mapApartMs = 0;
  bool hasWmPid = false;
  std::uint32_t wmPid = 0;
  const char* clientMachine = nullptr;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--count" && next) {
      o.count = std::atoi(next), ++i;
    } else if (arg == "--size" && next) {
      unsigned w = 0, h = 0;
      if (std::sscanf(next, "%ux%u", &w, &h) != 2) return false;
      o.sizes.emplace_back(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)), ++i;
    } else if (arg == "--wm-pid" && next) {
      o.hasWmPid = true, o.wmPid = static_cast<std::uint32_t>(std::strtoul(next, nullptr, 10)), ++i;
    } else if (arg == "--client-machine" && next) {
      o.clientMachine = next, ++i;
    } else if (arg == "--first-iconic") {
      o.firstIconic = true;  // the first window minimized once mapped
    } else if (arg == "--map-apart" && next) {
      o.mapApartMs = std::atoi(next), ++i;  // each window mapped this long after the one before
    } else if (arg == "--no-map") {
      o.map = false;
    } else {
      return false;
    }
  }
  return true;
}

// Everything sent before it has been processed when it returns.
void roundTrip(xcb_connection_t* conn) {
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

// As ICCCM asks a window manager to minimize a window, once it has mapped it (within 2 s).
void iconify(xcb_connection_t* conn, xcb_window_t root, xcb_window_t w) {
  for (int i = 0; i < 200; ++i) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), nullptr);
    bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (viewable) break;
    usleep(10000);
  }
  xcb_intern_atom_reply_t* changeState =
      xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, 15, "WM_CHANGE_STATE"), nullptr);
  if (!changeState) return;
  constexpr std::uint32_t kIconicState = 3;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = w;
  message.type = changeState->atom;
  message.data.data32[0] = kIconicState;
  std::free(changeState);
  xcb_send_event(conn, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  roundTrip(conn);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return 2;
  if (o.sizes.empty()) o.sizes.emplace_back(200, 150);
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(conn)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;

  xcb_intern_atom_reply_t* pidAtom =
      xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, 11, "_NET_WM_PID"), nullptr);
  std::vector<xcb_window_t> windows;
  for (int i = 0; i < o.count; ++i) {
    xcb_window_t w = xcb_generate_id(conn);
    auto [width, height] =
        o.sizes[std::min<std::size_t>(static_cast<std::size_t>(i), o.sizes.size() - 1)];
    std::uint32_t values[] = {screen->white_pixel};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, screen->root,
                      static_cast<std::int16_t>(i % 50), static_cast<std::int16_t>(i % 50), width,
                      height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    if (o.hasWmPid && pidAtom)
      xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, pidAtom->atom, XCB_ATOM_CARDINAL, 32, 1,
                          &o.wmPid);
    if (o.clientMachine)
      xcb_change_property(
          conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
          static_cast<std::uint32_t>(std::strlen(o.clientMachine)), o.clientMachine);
    if (o.map && i > 0 && o.mapApartMs > 0) {
      roundTrip(conn);
      usleep(static_cast<useconds_t>(o.mapApartMs) * 1000);
    }
    if (o.map) xcb_map_window(conn, w);
    windows.push_back(w);
  }
  std::free(pidAtom);
  // Everything is on the server before anyone hears of the windows.
  roundTrip(conn);
  if (o.firstIconic && o.map && !windows.empty()) iconify(conn, screen->root, windows.front());
  for (xcb_window_t w : windows) std::printf("%u\n", w);
  std::fflush(stdout);

  char buf[256];
  while (read(0, buf, sizeof buf) > 0) {
  }
  xcb_disconnect(conn);
  return 0;
}
