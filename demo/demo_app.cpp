// The application on the demo's throwaway X server, where no window manager runs. It shows a
// window and gives it the input focus itself, as a window manager would; it starts drags as a
// toolkit does, taking XdndSelection once the pointer has moved past the drag threshold with the
// primary button held on the window, and giving it up when the button is released; and it is the
// demo's mouse: each command on standard input goes to the server through XTest, as a real mouse
// would, and is answered "ok" once the server and this window have handled it.
//   press    the pointer to the middle of the window, then the primary button down
//   move     the pointer 60 px right and 40 px down, in five motions
//   release  the primary button up
// Prints "ready" once the window is shown and focused. Writes nothing to standard error; ends at
// the end of its input (status 0), or with status 1 when there is no server or no XTest.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::int16_t kLeft = 80;
constexpr std::int16_t kTop = 60;
constexpr std::uint16_t kWidth = 480;
constexpr std::uint16_t kHeight = 320;
constexpr int kDragThreshold = 8;  // pixels, GTK's default
constexpr int kMoveSteps = 5;
constexpr int kStepX = 12;
constexpr int kStepY = 8;
constexpr std::uint8_t kPrimaryButton = 1;

struct App {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  xcb_window_t window = 0;
  xcb_atom_t dragSelection = XCB_ATOM_NONE;
  int pointerX = 0;  // where this mouse last put the pointer
  int pointerY = 0;
  bool pressed = false;
  bool dragging = false;
  int pressX = 0;
  int pressY = 0;
};

using EventPtr = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

// A round trip: every request sent before it has been processed, and every event it caused has
// arrived, once it returns.
void roundTrip(xcb_connection_t* conn) {
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

// What a toolkit does with the primary button's events on its window. Selection requests carry
// the event's time, as selection owners must.
void handle(App& app, const xcb_generic_event_t& event) {
  switch (event.response_type & ~0x80) {
    case XCB_BUTTON_PRESS: {
      const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
      if (press.detail != kPrimaryButton) return;
      app.pressed = true;
      app.pressX = press.root_x;
      app.pressY = press.root_y;
      return;
    }
    case XCB_MOTION_NOTIFY: {
      const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
      if (!app.pressed || app.dragging) return;
      if (std::abs(motion.root_x - app.pressX) <= kDragThreshold &&
          std::abs(motion.root_y - app.pressY) <= kDragThreshold)
        return;
      app.dragging = true;
      xcb_set_selection_owner(app.conn, app.window, app.dragSelection, motion.time);
      return;
    }
    case XCB_BUTTON_RELEASE: {
      const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
      if (release.detail != kPrimaryButton) return;
      app.pressed = false;
      if (!app.dragging) return;
      app.dragging = false;
      xcb_set_selection_owner(app.conn, XCB_NONE, app.dragSelection, release.time);
      return;
    }
    default:
      return;
  }
}

// Handles the events the server has sent so far, and waits until it has processed what they led to.
void settle(App& app) {
  roundTrip(app.conn);
  while (EventPtr event{xcb_poll_for_event(app.conn), &std::free}) handle(app, *event);
  roundTrip(app.conn);
}

void fakeInput(App& app, std::uint8_t type, std::uint8_t detail) {
  xcb_test_fake_input(app.conn, type, detail, XCB_CURRENT_TIME, app.root,
                      static_cast<std::int16_t>(app.pointerX),
                      static_cast<std::int16_t>(app.pointerY), 0);
  settle(app);
}

void moveTo(App& app, int x, int y) {
  app.pointerX = x;
  app.pointerY = y;
  fakeInput(app, XCB_MOTION_NOTIFY, 0);
}

bool runCommand(App& app, const std::string& command) {
  if (command == "press") {
    moveTo(app, kLeft + kWidth / 2, kTop + kHeight / 2);
    fakeInput(app, XCB_BUTTON_PRESS, kPrimaryButton);
  } else if (command == "move") {
    for (int i = 0; i < kMoveSteps; ++i) moveTo(app, app.pointerX + kStepX, app.pointerY + kStepY);
  } else if (command == "release") {
    fakeInput(app, XCB_BUTTON_RELEASE, kPrimaryButton);
  } else {
    return false;
  }
  return true;
}

xcb_atom_t internAtom(xcb_connection_t* conn, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
          nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void nameWindow(const App& app) {
  const char name[] = "demo_app";
  xcb_change_property(app.conn, XCB_PROP_MODE_REPLACE, app.window, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, sizeof name - 1, name);
  const char instanceAndClass[] = "demo_app\0demo_app";  // both with their terminating zero
  xcb_change_property(app.conn, XCB_PROP_MODE_REPLACE, app.window, XCB_ATOM_WM_CLASS,
                      XCB_ATOM_STRING, 8, sizeof instanceAndClass, instanceAndClass);
}

// Maps the window and focuses it once it is viewable (focus on an unmapped window is an error).
bool showAndFocus(App& app) {
  xcb_map_window(app.conn, app.window);
  xcb_flush(app.conn);
  while (EventPtr event{xcb_wait_for_event(app.conn), &std::free}) {
    if ((event->response_type & ~0x80) != XCB_MAP_NOTIFY) continue;
    xcb_set_input_focus(app.conn, XCB_INPUT_FOCUS_POINTER_ROOT, app.window, XCB_CURRENT_TIME);
    roundTrip(app.conn);
    return !xcb_connection_has_error(app.conn);
  }
  return false;
}

bool openApp(App& app) {
  app.conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(app.conn)) return false;
  const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(app.conn, &xcb_test_id);
  if (!xtest || !xtest->present) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(app.conn)).data;
  app.root = screen->root;
  app.dragSelection = internAtom(app.conn, "XdndSelection");
  if (app.dragSelection == XCB_ATOM_NONE) return false;

  app.window = xcb_generate_id(app.conn);
  const std::uint32_t values[] = {screen->white_pixel,
                                  XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                      XCB_EVENT_MASK_BUTTON_MOTION |
                                      XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(app.conn, XCB_COPY_FROM_PARENT, app.window, app.root, kLeft, kTop, kWidth,
                    kHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  nameWindow(app);
  return showAndFocus(app);
}

}  // namespace

int main() {
  App app;
  if (!openApp(app)) return 1;
  std::puts("ready");
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    std::string command(line, std::strcspn(line, "\n"));
    std::puts(runCommand(app, command) ? "ok" : "unknown command");
    std::fflush(stdout);
    if (xcb_connection_has_error(app.conn)) return 1;
  }
  xcb_disconnect(app.conn);
  return 0;
}
