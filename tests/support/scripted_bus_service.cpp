#include "scripted_bus_service.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace testsupport {

DBusConnection* connectToSessionBus(const char* standIn) {
  DBusError error = DBUS_ERROR_INIT;
  DBusConnection* conn = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (!conn) std::fprintf(stderr, "%s: %s\n", standIn, error.message);
  dbus_error_free(&error);
  if (conn) dbus_connection_set_exit_on_disconnect(conn, FALSE);
  return conn;
}

void serveCommands(std::initializer_list<DBusConnection*> connections,
                   const std::function<std::string(const std::string&)>& run) {
  std::vector<pollfd> fds{{0, POLLIN, 0}};
  for (DBusConnection* c : connections) {
    int fd = -1;
    dbus_connection_get_unix_fd(c, &fd);
    fds.push_back({fd, POLLIN, 0});
  }
  std::puts("ready");
  std::string pending;
  for (;;) {
    poll(fds.data(), fds.size(), 100);
    for (DBusConnection* c : connections) {
      dbus_connection_read_write(c, 0);
      while (dbus_connection_dispatch(c) == DBUS_DISPATCH_DATA_REMAINS) {
      }
      dbus_connection_flush(c);
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    char buf[4096];
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      std::puts(run(line).c_str());
    }
  }
  for (auto it = std::rbegin(connections); it != std::rend(connections); ++it) {
    dbus_connection_close(*it);
    dbus_connection_unref(*it);
  }
}

}  // namespace testsupport
