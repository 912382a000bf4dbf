// The X connection both programs share, opened so that nothing can reach standard error.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace x11 {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Every XCB reply is owned so; a failed request is an empty reply.
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct Connection {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
};

// Connects to the display named by DISPLAY. Returns an empty Connection (conn null) when there
// is no display or the server refuses; libxcb's own refusal message is sent to /dev/null.
Connection connectQuietly();

// True when the connection is open and has not failed since.
bool isAlive(const Connection& c);

void disconnect(Connection& c);

}  // namespace x11
