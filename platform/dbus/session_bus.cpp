// The session-bus connection. libdbus prints its warnings to standard error and aborts on a
// failed argument check unless DBUS_FATAL_WARNINGS is 0 (a host setting it to anything else makes
// it print that too), so it is set to 0 before the library's first use, and every call here
// passes only valid arguments. Connections are private, closed before released, and never end the
// process on a disconnect.
#include "session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace sessionbus {

namespace {

// Replies above this are a hostile peer: libdbus drops the connection instead of buffering them.
constexpr long kMaxMessageBytes = 1 << 20;

void keepLibraryQuiet() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("DBUS_FATAL_WARNINGS", "0", 1);
}

std::string escaped(const char* value) {
  std::string out;
  if (char* e = dbus_address_escape_value(value)) {
    out = e;
    dbus_free(e);
  }
  return out;
}

// The place libdbus itself looks when the variable is unset: $XDG_RUNTIME_DIR/bus, when it is our
// own socket.
std::optional<std::string> runtimeDirBus() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return std::nullopt;
  std::string path = std::string(dir) + "/bus";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid())
    return std::nullopt;
  return "unix:path=" + escaped(path.c_str());
}

}  // namespace

std::optional<std::string> sessionBusAddress() {
  keepLibraryQuiet();
  const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!given || !*given) return runtimeDirBus();
  DBusAddressEntry** entries = nullptr;
  int count = 0;
  DBusError error = DBUS_ERROR_INIT;
  if (!dbus_parse_address(given, &entries, &count, &error)) {
    dbus_error_free(&error);
    return std::nullopt;
  }
  std::string address;
  for (int i = 0; i < count; ++i) {
    if (std::string(dbus_address_entry_get_method(entries[i])) != "unix") continue;
    std::string entry;
    for (const char* key : {"path", "abstract"}) {
      const char* value = dbus_address_entry_get_value(entries[i], key);
      if (value && entry.empty()) entry = std::string("unix:") + key + "=" + escaped(value);
    }
    // Without the bus's guid: a bus restarted on the same path has a new one, and the sentry
    // connects to it again.
    if (entry.empty()) continue;
    if (!address.empty()) address += ';';
    address += entry;
  }
  dbus_address_entries_free(entries);
  if (address.empty()) return std::nullopt;
  return address;
}

DBusConnection* openSessionBus(int helloTimeoutMs) {
  std::optional<std::string> address = sessionBusAddress();
  if (!address) return nullptr;
  DBusError error = DBUS_ERROR_INIT;
  DBusConnection* conn = dbus_connection_open_private(address->c_str(), &error);
  dbus_error_free(&error);
  if (!conn) return nullptr;
  dbus_connection_set_exit_on_disconnect(conn, FALSE);
  dbus_connection_set_max_message_size(conn, kMaxMessageBytes);
  DBusMessage* hello =
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  bool named = false;
  if (hello && helloTimeoutMs > 0) {
    Message reply(callAndWait(conn, hello, helloTimeoutMs));
    const char* name = nullptr;
    if (carries(reply.get(), DBUS_TYPE_STRING_AS_STRING) &&
        dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
      named = dbus_bus_set_unique_name(conn, name);
  } else {
    named = hello && dbus_connection_send(conn, hello, nullptr);
  }
  if (hello) dbus_message_unref(hello);
  if (!named) closeSessionBus(conn);
  return conn;
}

void closeSessionBus(DBusConnection*& conn) {
  if (!conn) return;
  dbus_connection_close(conn);
  dbus_connection_unref(conn);
  conn = nullptr;
}

DBusMessage* callAndWait(DBusConnection* conn, DBusMessage* call, int timeoutMs) {
  if (!conn || !call || timeoutMs <= 0) return nullptr;
  DBusError error = DBUS_ERROR_INIT;
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, call, timeoutMs, &error);
  dbus_error_free(&error);
  return reply;
}

void sendWithoutReply(DBusConnection* conn, DBusMessage* message) {
  if (!message) return;
  dbus_message_set_no_reply(message, TRUE);
  if (conn) dbus_connection_send(conn, message, nullptr);
  dbus_message_unref(message);
}

bool carries(DBusMessage* message, const char* signature) {
  if (!message) return false;
  int type = dbus_message_get_type(message);
  if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_SIGNAL) return false;
  return dbus_message_has_signature(message, signature);
}

}  // namespace sessionbus
