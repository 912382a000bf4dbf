// A stand-in for our GNOME Shell extension's D-Bus service, scripted line by line on standard
// input; answers "ok" (or a figure) on standard output after each line. Commands:
//   own | release                    take or give up the extension's bus name
//   version N | focused PID|self     what Version() and FocusedPid() answer
//   window TYPE LAYER MIN WS OPACITY W H | clear-windows    WindowsOf(focused pid)
//   mode MEMBER normal|error|silent|wrong|huge   how MEMBER answers (huge: WindowsOf only)
//   pointer DOWN COUNT               set the pointer state and emit PointerChanged
//   forge-pointer DOWN COUNT         the same signal sent by a connection that owns nothing
//   pointer-calls                    prints how many Pointer() calls came in
#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scripted_bus_service.h"

namespace {

constexpr const char* kName = "org.desktopprobes.Shell";
constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kPath = "/org/desktopprobes/Shell";
constexpr const char* kInterface = "org.desktopprobes.Shell1";

struct WindowRow {
  dbus_uint32_t type;
  dbus_int32_t layer;
  dbus_bool_t minimized;
  dbus_bool_t onWorkspace;
  double opacity;
  dbus_int32_t width;
  dbus_int32_t height;
};

struct State {
  dbus_uint32_t version = 1;
  dbus_int32_t focused = -1;
  std::vector<WindowRow> windows;
  std::map<std::string, std::string> modes;
  dbus_bool_t down = FALSE;
  dbus_uint64_t dragCount = 0;
  int pointerCalls = 0;
};

State state;

void appendWindows(DBusMessage* reply, std::size_t repeat) {
  DBusMessageIter iter, array;
  dbus_message_iter_init_append(reply, &iter);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(uibbdii)", &array);
  for (std::size_t k = 0; k < repeat; ++k) {
    for (const WindowRow& w : state.windows) {
      DBusMessageIter s;
      dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &s);
      dbus_message_iter_append_basic(&s, DBUS_TYPE_UINT32, &w.type);
      dbus_message_iter_append_basic(&s, DBUS_TYPE_INT32, &w.layer);
      dbus_message_iter_append_basic(&s, DBUS_TYPE_BOOLEAN, &w.minimized);
      dbus_message_iter_append_basic(&s, DBUS_TYPE_BOOLEAN, &w.onWorkspace);
      dbus_message_iter_append_basic(&s, DBUS_TYPE_DOUBLE, &w.opacity);
      dbus_message_iter_append_basic(&s, DBUS_TYPE_INT32, &w.width);
      dbus_message_iter_append_basic(&s, DBUS_TYPE_INT32, &w.height);
      dbus_message_iter_close_container(&array, &s);
    }
  }
  dbus_message_iter_close_container(&iter, &array);
}

DBusHandlerResult onCall(DBusConnection* conn, DBusMessage* call, void* /*unused*/) {
  if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL ||
      !dbus_message_has_interface(call, kInterface))
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  std::string member = dbus_message_get_member(call);
  std::string mode = state.modes.count(member) ? state.modes[member] : "normal";
  if (member == "Pointer") ++state.pointerCalls;
  if (mode == "silent") return DBUS_HANDLER_RESULT_HANDLED;
  DBusMessage* reply = nullptr;
  if (mode == "error") {
    reply = dbus_message_new_error(call, "org.desktopprobes.Error.Test", "scripted failure");
  } else if (mode == "wrong") {
    reply = dbus_message_new_method_return(call);
    const char* text = "not what was asked";
    dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
  } else {
    reply = dbus_message_new_method_return(call);
    if (member == "Version") {
      dbus_message_append_args(reply, DBUS_TYPE_UINT32, &state.version, DBUS_TYPE_INVALID);
    } else if (member == "FocusedPid") {
      dbus_message_append_args(reply, DBUS_TYPE_INT32, &state.focused, DBUS_TYPE_INVALID);
    } else if (member == "WindowsOf") {
      dbus_int32_t pid = 0;
      bool asked = dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &pid, DBUS_TYPE_INVALID);
      std::size_t repeat = mode == "huge" ? 200000 : 1;
      if (!asked || pid != state.focused) repeat = 0;
      appendWindows(reply, repeat);
    } else if (member == "Pointer") {
      dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &state.down, DBUS_TYPE_UINT64,
                               &state.dragCount, DBUS_TYPE_INVALID);
    } else {
      dbus_message_unref(reply);
      reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    }
  }
  dbus_connection_send(conn, reply, nullptr);
  dbus_message_unref(reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

void emitPointer(DBusConnection* conn, dbus_bool_t down, dbus_uint64_t count) {
  DBusMessage* signal = dbus_message_new_signal(kPath, kInterface, "PointerChanged");
  dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &down, DBUS_TYPE_UINT64, &count,
                           DBUS_TYPE_INVALID);
  dbus_connection_send(conn, signal, nullptr);
  dbus_message_unref(signal);
  dbus_connection_flush(conn);
}

DBusConnection* connect() {
  DBusError error = DBUS_ERROR_INIT;
  DBusConnection* conn = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (!conn) std::fprintf(stderr, "fake_shell_service: %s\n", error.message);
  dbus_error_free(&error);
  if (conn) dbus_connection_set_exit_on_disconnect(conn, FALSE);
  return conn;
}

std::string run(DBusConnection* conn, DBusConnection* forger, const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  DBusError error = DBUS_ERROR_INIT;
  auto take = [&](DBusConnection* c, const char* name) {
    int r = dbus_bus_request_name(c, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    dbus_error_free(&error);
    return r == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER || r == DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER;
  };
  if (command == "own") return take(conn, kShellName) && take(conn, kName) ? "ok" : "failed";
  if (command == "own-shell") return take(conn, kShellName) ? "ok" : "failed";
  if (command == "squat") return take(conn, kName) ? "ok" : "failed";
  if (command == "shell-elsewhere") return take(forger, kShellName) ? "ok" : "failed";
  if (command == "release") {
    for (const char* name : {kName, kShellName}) {
      dbus_bus_release_name(conn, name, &error);
      dbus_error_free(&error);
    }
    return "ok";
  }
  if (command == "version") {
    in >> state.version;
  } else if (command == "focused") {
    std::string pid;
    in >> pid;
    state.focused = pid == "self" ? static_cast<dbus_int32_t>(getpid()) : std::stoi(pid);
  } else if (command == "window") {
    WindowRow w{};
    int minimized = 0, onWorkspace = 0;
    in >> w.type >> w.layer >> minimized >> onWorkspace >> w.opacity >> w.width >> w.height;
    w.minimized = minimized != 0;
    w.onWorkspace = onWorkspace != 0;
    state.windows.push_back(w);
  } else if (command == "clear-windows") {
    state.windows.clear();
  } else if (command == "mode") {
    std::string member, mode;
    in >> member >> mode;
    state.modes[member] = mode;
  } else if (command == "pointer" || command == "forge-pointer") {
    int down = 0;
    dbus_uint64_t count = 0;
    in >> down >> count;
    if (command == "pointer") {
      state.down = down != 0;
      state.dragCount = count;
    }
    emitPointer(command == "pointer" ? conn : forger, down != 0, count);
  } else if (command == "pointer-calls") {
    return std::to_string(state.pointerCalls);
  } else {
    return "unknown";
  }
  return "ok";
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  DBusConnection* conn = connect();
  DBusConnection* forger = connect();
  if (!conn || !forger) return 1;
  DBusObjectPathVTable vtable{};
  vtable.message_function = onCall;
  if (!dbus_connection_register_object_path(conn, kPath, &vtable, nullptr)) return 1;
  testsupport::serveCommands({conn, forger},
                             [&](const std::string& line) { return run(conn, forger, line); });
  return 0;
}
