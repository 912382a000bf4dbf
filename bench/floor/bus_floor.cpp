// The session-bus floor: connect to the bus, send Hello (as the bus wants first) and, without
// waiting for its reply, one method call, whose reply ends the run: one connection and one round
// trip after the handshake. Arguments: destination, object path, interface, method (our GNOME
// extension's Version by default).
#include <dbus/dbus.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const char* destination = argc > 1 ? argv[1] : "org.desktopprobes.Shell";
  const char* path = argc > 2 ? argv[2] : "/org/desktopprobes/Shell";
  const char* interface = argc > 3 ? argv[3] : "org.desktopprobes.Shell1";
  const char* method = argc > 4 ? argv[4] : "Version";

  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address) return 1;
  DBusConnection* conn = dbus_connection_open_private(address, nullptr);
  if (!conn) return 1;
  dbus_connection_set_exit_on_disconnect(conn, FALSE);
  DBusMessage* hello = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "Hello");
  dbus_connection_send(conn, hello, nullptr);
  dbus_message_unref(hello);

  DBusMessage* call = dbus_message_new_method_call(destination, path, interface, method);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, call, 1000, nullptr);
  dbus_message_unref(call);
  int status = reply ? 0 : 1;
  if (reply) dbus_message_unref(reply);
  dbus_connection_close(conn);
  dbus_connection_unref(conn);
  return status;
}
