// Test helper run inside a GNOME session: a client of our extension's pointer signals.
//   shell_watcher watch    Watch(), prints "watch DOWN COUNT", then "DOWN COUNT" per PointerChanged
//   shell_watcher listen   no Watch(), subscribed to PointerChanged from anyone: what a process
//                          that does not watch would be told
//   shell_watcher once     Watch(), prints its reply and exits (its watch ends with it)
// "ready" follows the setup in the first two; runs until killed. Built static, for the chroot.
#include <dbus/dbus.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char kName[] = "org.desktopprobes.Shell";
constexpr char kPath[] = "/org/desktopprobes/Shell";
constexpr char kInterface[] = "org.desktopprobes.Shell1";

const char* text(dbus_bool_t b) { return b ? "true" : "false"; }

bool printPointer(DBusMessage* m, const char* prefix) {
  dbus_bool_t down = FALSE;
  dbus_uint64_t count = 0;
  if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_BOOLEAN, &down, DBUS_TYPE_UINT64, &count,
                             DBUS_TYPE_INVALID))
    return false;
  std::printf("%s%s %llu\n", prefix, text(down), static_cast<unsigned long long>(count));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* mode = argc > 1 ? argv[1] : "";
  const bool watch = std::strcmp(mode, "watch") == 0 || std::strcmp(mode, "once") == 0;
  if (!watch && std::strcmp(mode, "listen") != 0) return 2;
  DBusError error = DBUS_ERROR_INIT;
  DBusConnection* conn = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (!conn) {
    std::fprintf(stderr, "shell_watcher: %s\n", error.message);
    return 1;
  }
  dbus_connection_set_exit_on_disconnect(conn, TRUE);
  if (watch) {
    DBusMessage* call = dbus_message_new_method_call(kName, kPath, kInterface, "Watch");
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, call, 5000, &error);
    dbus_message_unref(call);
    if (!reply || !printPointer(reply, "watch ")) {
      std::printf("watch failed: %s\n", error.message ? error.message : "wrong reply");
      return 1;
    }
    dbus_message_unref(reply);
    if (std::strcmp(mode, "once") == 0) return 0;
  } else {
    dbus_bus_add_match(conn,
                       "type='signal',interface='org.desktopprobes.Shell1',member='PointerChanged'",
                       &error);
    if (dbus_error_is_set(&error)) return 1;
  }
  std::puts("ready");
  while (dbus_connection_read_write(conn, -1)) {
    while (DBusMessage* m = dbus_connection_pop_message(conn)) {
      if (dbus_message_is_signal(m, kInterface, "PointerChanged")) printPointer(m, "");
      dbus_message_unref(m);
    }
  }
  return 0;
}
