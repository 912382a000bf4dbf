// The test's side of an X desktop: a private server, the test's own connections and windows, the
// window manager's duties played by hand, and client processes that own windows of their own.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/xvfb_server.h"

namespace x11test {

struct Disconnect {
  void operator()(xcb_connection_t* conn) const { xcb_disconnect(conn); }
};
using ConnectionPtr = std::unique_ptr<xcb_connection_t, Disconnect>;

ConnectionPtr connectTo(const std::string& display);
xcb_window_t rootOf(xcb_connection_t* conn);
// One round trip: everything sent before has been handled by the server.
void sync(xcb_connection_t* conn);
xcb_atom_t atom(xcb_connection_t* conn, const std::string& name);

// Property changes are synced: the server has them before the call returns.
void setProperty(xcb_connection_t* conn, xcb_window_t window, const std::string& property,
                 xcb_atom_t type, std::uint8_t format, const void* data, std::uint32_t items);
void setCardinals(xcb_connection_t* conn, xcb_window_t window, const std::string& property,
                  const std::vector<std::uint32_t>& values);
void setWindows(xcb_connection_t* conn, xcb_window_t window, const std::string& property,
                const std::vector<xcb_window_t>& values);
void setAtoms(xcb_connection_t* conn, xcb_window_t window, const std::string& property,
              const std::vector<std::string>& names);
void removeProperty(xcb_connection_t* conn, xcb_window_t window, const std::string& property);

struct WindowSpec {
  std::uint16_t width = 200;
  std::uint16_t height = 150;
  std::uint16_t border = 0;
  bool overrideRedirect = false;
  bool map = true;
  std::vector<std::string> types;   // _NET_WM_WINDOW_TYPE_* names
  std::vector<std::string> states;  // _NET_WM_STATE_* names
  std::optional<std::uint32_t> opacity;
};

// A window of this connection's client; a child of parent, or of the root.
xcb_window_t createWindow(xcb_connection_t* conn, const WindowSpec& spec,
                          xcb_window_t parent = XCB_WINDOW_NONE);

// The window manager's side.
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;
// Creates the check window naming itself, sets _NET_CURRENT_DESKTOP 0; returns the check window.
xcb_window_t becomeEwmhManager(xcb_connection_t* wm);
void setActive(xcb_connection_t* wm, xcb_window_t window);
void setStacking(xcb_connection_t* wm, const std::vector<xcb_window_t>& bottomToTop);
void setWmState(xcb_connection_t* wm, xcb_window_t client, std::uint32_t state);

// Left, right, top, bottom, as in _NET_FRAME_EXTENTS.
using Extents = std::array<std::uint32_t, 4>;
// A frame around the client with these decorations, the client reparented into it; the frame is
// a window of the window manager's connection.
xcb_window_t reparentIntoFrame(xcb_connection_t* wm, xcb_window_t client, std::uint16_t width,
                               std::uint16_t height, const Extents& decorations, bool mapFrame);

// A window client running as its own process (the x11_window_client helper, or a copy of it).
struct ClientProcess {
  testsupport::RunningChild child;
  std::vector<xcb_window_t> windows;
};
ClientProcess startClientProcess(const std::vector<std::string>& args,
                                 const std::string& program = "");
// Closes its input and waits for it; its windows are gone once this returns.
void stopClientProcess(ClientProcess& client);

std::string clientProgram();

// What was written to file descriptor 2 while fn ran.
std::string stderrDuring(const std::function<void()>& fn);

// The test plays the window manager on a private server; DISPLAY names that server.
class DesktopTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the server (called by SetUp); fixtures may ask for other server arguments.
  virtual std::vector<std::string> serverArgs() const { return {}; }

  testsupport::XvfbServer server;
  ConnectionPtr wm;   // the window manager's connection
  ConnectionPtr app;  // the test process's own application connection
  xcb_window_t root = 0;
};

}  // namespace x11test
