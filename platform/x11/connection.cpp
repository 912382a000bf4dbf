// Opening the X connection quietly: libxcb writes a refused connection's reason to fd 2 itself.
#include "connection.h"

#include <fcntl.h>
#include <unistd.h>

namespace x11 {

namespace {

// A closed standard descriptor would be handed to the X socket, which would then receive
// whatever is meant for that descriptor; park /dev/null there instead.
void keepStandardDescriptorsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      int nul = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (nul >= 0 && nul != fd) {
        dup2(nul, fd);
        close(nul);
      }
    }
  }
}

}  // namespace

Connection connectQuietly() {
  keepStandardDescriptorsTaken();

  int savedStderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
  int nul = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nul >= 0) dup2(nul, 2);

  int screenNumber = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);

  if (savedStderr >= 0) {
    dup2(savedStderr, 2);
    close(savedStderr);
  }
  if (nul >= 0) close(nul);

  Connection c;
  if (!conn || xcb_connection_has_error(conn)) {
    if (conn) xcb_disconnect(conn);
    return c;
  }
  const xcb_setup_t* setup = xcb_get_setup(conn);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(conn);
    return c;
  }
  c.conn = conn;
  c.root = it.data->root;
  return c;
}

bool isAlive(const Connection& c) { return c.conn && !xcb_connection_has_error(c.conn); }

void disconnect(Connection& c) {
  if (c.conn) xcb_disconnect(c.conn);
  c = Connection{};
}

}  // namespace x11
