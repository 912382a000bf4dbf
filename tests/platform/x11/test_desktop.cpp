// Playing the window manager and the applications of an X desktop from a test.
#include "test_desktop.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/x11/probe_session.h"

namespace x11test {

ConnectionPtr connectTo(const std::string& display) {
  ConnectionPtr conn(xcb_connect(display.c_str(), nullptr));
  if (xcb_connection_has_error(conn.get())) return nullptr;
  return conn;
}

xcb_window_t rootOf(xcb_connection_t* conn) {
  return xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
}

void sync(xcb_connection_t* conn) {
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

xcb_atom_t atom(xcb_connection_t* conn, const std::string& name) {
  auto* reply = xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr);
  xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return a;
}

void setProperty(xcb_connection_t* conn, xcb_window_t window, const std::string& property,
                 xcb_atom_t type, std::uint8_t format, const void* data, std::uint32_t items) {
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atom(conn, property), type, format,
                      items, data);
  sync(conn);
}

void setCardinals(xcb_connection_t* conn, xcb_window_t window, const std::string& property,
                  const std::vector<std::uint32_t>& values) {
  setProperty(conn, window, property, XCB_ATOM_CARDINAL, 32, values.data(),
              static_cast<std::uint32_t>(values.size()));
}

void setWindows(xcb_connection_t* conn, xcb_window_t window, const std::string& property,
                const std::vector<xcb_window_t>& values) {
  setProperty(conn, window, property, XCB_ATOM_WINDOW, 32, values.data(),
              static_cast<std::uint32_t>(values.size()));
}

void setAtoms(xcb_connection_t* conn, xcb_window_t window, const std::string& property,
              const std::vector<std::string>& names) {
  std::vector<xcb_atom_t> atoms;
  for (const auto& n : names) atoms.push_back(atom(conn, n));
  setProperty(conn, window, property, XCB_ATOM_ATOM, 32, atoms.data(),
              static_cast<std::uint32_t>(atoms.size()));
}

void removeProperty(xcb_connection_t* conn, xcb_window_t window, const std::string& property) {
  xcb_delete_property(conn, window, atom(conn, property));
  sync(conn);
}

xcb_window_t createWindow(xcb_connection_t* conn, const WindowSpec& spec, xcb_window_t parent) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
  xcb_window_t w = xcb_generate_id(conn);
  std::uint32_t values[] = {screen->white_pixel, spec.overrideRedirect ? 1u : 0u};
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, parent ? parent : screen->root, 10, 10,
                    spec.width, spec.height, spec.border, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  if (!spec.types.empty()) setAtoms(conn, w, "_NET_WM_WINDOW_TYPE", spec.types);
  if (!spec.states.empty()) setAtoms(conn, w, "_NET_WM_STATE", spec.states);
  if (spec.opacity) setCardinals(conn, w, "_NET_WM_WINDOW_OPACITY", {*spec.opacity});
  if (spec.map) xcb_map_window(conn, w);
  sync(conn);
  return w;
}

xcb_window_t becomeEwmhManager(xcb_connection_t* wm) {
  WindowSpec spec;
  spec.width = spec.height = 1;
  spec.map = false;
  xcb_window_t check = createWindow(wm, spec);
  setWindows(wm, check, "_NET_SUPPORTING_WM_CHECK", {check});
  setWindows(wm, rootOf(wm), "_NET_SUPPORTING_WM_CHECK", {check});
  setCardinals(wm, rootOf(wm), "_NET_CURRENT_DESKTOP", {0});
  sync(wm);
  return check;
}

void setActive(xcb_connection_t* wm, xcb_window_t window) {
  setWindows(wm, rootOf(wm), "_NET_ACTIVE_WINDOW", {window});
  sync(wm);
}

void setStacking(xcb_connection_t* wm, const std::vector<xcb_window_t>& bottomToTop) {
  setWindows(wm, rootOf(wm), "_NET_CLIENT_LIST_STACKING", bottomToTop);
  sync(wm);
}

void setWmState(xcb_connection_t* wm, xcb_window_t client, std::uint32_t state) {
  std::uint32_t values[] = {state, XCB_WINDOW_NONE};
  xcb_atom_t wmState = atom(wm, "WM_STATE");
  xcb_change_property(wm, XCB_PROP_MODE_REPLACE, client, wmState, wmState, 32, 2, values);
  sync(wm);
}

xcb_window_t reparentIntoFrame(xcb_connection_t* wm, xcb_window_t client, std::uint16_t width,
                               std::uint16_t height, const Extents& decorations, bool mapFrame) {
  WindowSpec spec;
  spec.width = static_cast<std::uint16_t>(width + decorations[0] + decorations[1]);
  spec.height = static_cast<std::uint16_t>(height + decorations[2] + decorations[3]);
  spec.map = mapFrame;
  xcb_window_t frame = createWindow(wm, spec);
  xcb_reparent_window(wm, client, frame, static_cast<std::int16_t>(decorations[0]),
                      static_cast<std::int16_t>(decorations[2]));
  sync(wm);
  return frame;
}

std::string clientProgram() { return testsupport::toolPath("x11_window_client"); }

ClientProcess startClientProcess(const std::vector<std::string>& args, const std::string& program) {
  ClientProcess client;
  testsupport::ChildOptions options;
  options.args = args;
  client.child = testsupport::startChild(program.empty() ? clientProgram() : program, options);
  // The helper prints one line per window; --count says how many.
  std::size_t expected = 1;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--count") expected = std::strtoul(args[i + 1].c_str(), nullptr, 10);
  while (client.windows.size() < expected) {
    std::string line;
    if (!testsupport::readLine(client.child, std::chrono::seconds(10), &line)) break;
    client.windows.push_back(static_cast<xcb_window_t>(std::strtoul(line.c_str(), nullptr, 10)));
  }
  return client;
}

void stopClientProcess(ClientProcess& client) {
  if (client.child.pid > 0) testsupport::finishChild(client.child, std::chrono::seconds(10));
  client.windows.clear();
}

std::string stderrDuring(const std::function<void()>& fn) {
  std::fflush(stderr);
  char path[] = "/tmp/x11-test-stderr-XXXXXX";
  int file = mkstemp(path);
  unlink(path);
  int saved = dup(2);
  dup2(file, 2);
  fn();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  char buf[1024];
  ssize_t n;
  lseek(file, 0, SEEK_SET);
  while ((n = read(file, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(file);
  return text;
}

void DesktopTest::SetUp() {
  testsupport::XvfbOptions options;
  options.extraArgs = serverArgs();
  server = testsupport::startXvfb(options);
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display.c_str(), 1);
  platform::x11::forgetProbeSession();
  wm = connectTo(server.display);
  app = connectTo(server.display);
  ASSERT_TRUE(wm && app);
  root = rootOf(wm.get());
}

void DesktopTest::TearDown() {
  platform::x11::forgetProbeSession();
  wm.reset();
  app.reset();
  testsupport::stopXvfb(server);
  unsetenv("DISPLAY");
}

}  // namespace x11test
