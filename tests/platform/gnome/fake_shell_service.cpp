// A stand-in for our GNOME Shell extension's D-Bus service, scripted line by line on standard
// input; answers "ok" (or a figure) on standard output after each line. Commands:
//   own | own-shell | squat          take the shell's name and the extension's (a shell with the
//                                    extension enabled), the shell's only, the extension's only
//   shell-elsewhere                  another connection takes the shell's name
//   release | disable                give up both names (the shell gone), the extension's only
//   version N                        what Version() answers; below 3 there is no FocusedWindows()
//                                    (an older extension: the method is unknown)
//   focused PID|self                 the pid FocusedWindows() answers
//   window TYPE LAYER MIN WS OPACITY W H | clear-windows    the windows it answers with that pid
//                                    (every row, whatever the pid: a shell may be wrong)
//   mode MEMBER normal|error|silent|wrong|huge|late   how MEMBER answers (huge: FocusedWindows
//                                    only; late: the first call 300 ms late, later ones at once)
//   pointer DOWN COUNT               set the pointer state and send PointerChanged to the watchers
//   forge-pointer DOWN COUNT         the same signal to the watchers from the other connection
//   squat-pointer DOWN COUNT         the signal to every connection on the bus
//   watch-calls                      how many Watch() calls came in
//   calls [MEMBER]                   how many calls of MEMBER came in (every member's: all)
//   flood KIB_PER_SECOND             method calls to the watchers at that rate from a third
//                                    connection, until "flood 0"
// The shell's own extensions interface (org.gnome.Shell.Extensions at /org/gnome/Shell):
//   shell-version TEXT               the ShellVersion property
//   user-extensions 0|1              the UserExtensionsEnabled property
//   info none | info STATE PATH      what GetExtensionInfo(uuid) answers: {} (unknown to the
//                                    shell), or our uuid, that state (a double) and path
//   info-versions V...               a shell-version list in it (as 45 and later: av of s)
//   info-error TEXT                  an error in it; errors TEXT adds one to GetExtensionErrors
//   info-hostile KIND                a malformed info: state-string, state-fraction,
//                                    state-unknown, other-uuid, no-state, long-error,
//                                    versions-numbers
//   enable-result 0|1                what EnableExtension answers (and counts, as "calls")
// "mode MEMBER ..." applies to these members too (Get for both properties).
#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scripted_bus_service.h"

namespace {

constexpr const char* kName = "org.desktopprobes.Shell";
constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kPath = "/org/desktopprobes/Shell";
constexpr const char* kInterface = "org.desktopprobes.Shell1";
constexpr const char* kExtensionsPath = "/org/gnome/Shell";
constexpr const char* kExtensionsInterface = "org.gnome.Shell.Extensions";
constexpr const char* kOurUuid = "desktop-probes@desktopprobes.org";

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
  dbus_uint32_t version = 3;
  dbus_int32_t focused = -1;
  std::vector<WindowRow> windows;
  std::map<std::string, std::string> modes;
  dbus_bool_t down = FALSE;
  dbus_uint64_t dragCount = 0;
  int watchCalls = 0;
  std::map<std::string, int> calls;
  std::set<std::string> watchers;
  // The extensions interface.
  std::string shellVersion = "43.9";
  dbus_bool_t userExtensions = TRUE;
  bool infoKnown = false;
  double infoState = 1;
  std::string infoPath;
  std::vector<std::string> infoVersions;
  std::string infoError;
  std::string infoHostile;
  std::vector<std::string> errors;
  dbus_bool_t enableResult = FALSE;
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
  ++state.calls[member];
  if (member == "Watch") {
    ++state.watchCalls;
    if (const char* sender = dbus_message_get_sender(call)) state.watchers.insert(sender);
  }
  if (mode == "silent") return DBUS_HANDLER_RESULT_HANDLED;
  if (mode == "late") {
    if (state.calls[member] == 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    mode = "normal";
  }
  DBusMessage* reply = nullptr;
  if (member == "FocusedWindows" && state.version < 3) {
    reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
  } else if (mode == "error") {
    reply = dbus_message_new_error(call, "org.desktopprobes.Error.Test", "scripted failure");
  } else if (mode == "wrong") {
    reply = dbus_message_new_method_return(call);
    const char* text = "not what was asked";
    dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
  } else {
    reply = dbus_message_new_method_return(call);
    if (member == "Version") {
      dbus_message_append_args(reply, DBUS_TYPE_UINT32, &state.version, DBUS_TYPE_INVALID);
    } else if (member == "FocusedWindows") {
      dbus_message_append_args(reply, DBUS_TYPE_INT32, &state.focused, DBUS_TYPE_INVALID);
      appendWindows(reply, mode == "huge" ? 200000 : 1);
    } else if (member == "Watch") {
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

void appendEntry(DBusMessageIter* dict, const char* key, int type, const void* value) {
  DBusMessageIter entry, variant;
  const char signature[2] = {static_cast<char>(type), 0};
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

void appendExtensionInfo(DBusMessage* reply) {
  DBusMessageIter iter, dict;
  dbus_message_iter_init_append(reply, &iter);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
  if (state.infoKnown) {
    const std::string& hostile = state.infoHostile;
    const char* uuid = hostile == "other-uuid" ? "someone@else.org" : kOurUuid;
    const char* name = "Desktop Probes";
    const char* path = state.infoPath.c_str();
    double number = hostile == "state-fraction" ? 1.5 : hostile == "state-unknown" ? 42 : state.infoState;
    appendEntry(&dict, "uuid", DBUS_TYPE_STRING, &uuid);
    appendEntry(&dict, "name", DBUS_TYPE_STRING, &name);
    if (hostile == "state-string") {
      const char* text = "1";
      appendEntry(&dict, "state", DBUS_TYPE_STRING, &text);
    } else if (hostile != "no-state") {
      appendEntry(&dict, "state", DBUS_TYPE_DOUBLE, &number);
    }
    appendEntry(&dict, "path", DBUS_TYPE_STRING, &path);
    std::string error = hostile == "long-error" ? std::string(100000, 'e') : state.infoError;
    const char* errorText = error.c_str();
    appendEntry(&dict, "error", DBUS_TYPE_STRING, &errorText);
    if (!state.infoVersions.empty() || hostile == "versions-numbers") {
      DBusMessageIter entry, variant, array;
      const char* key = "shell-version";
      dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
      dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "av", &variant);
      dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "v", &array);
      for (const std::string& v : state.infoVersions) {
        DBusMessageIter item;
        if (hostile == "versions-numbers") {
          double n = std::atof(v.c_str());
          dbus_message_iter_open_container(&array, DBUS_TYPE_VARIANT, "d", &item);
          dbus_message_iter_append_basic(&item, DBUS_TYPE_DOUBLE, &n);
        } else {
          const char* text = v.c_str();
          dbus_message_iter_open_container(&array, DBUS_TYPE_VARIANT, "s", &item);
          dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &text);
        }
        dbus_message_iter_close_container(&array, &item);
      }
      dbus_message_iter_close_container(&variant, &array);
      dbus_message_iter_close_container(&entry, &variant);
      dbus_message_iter_close_container(&dict, &entry);
    }
  }
  dbus_message_iter_close_container(&iter, &dict);
}

// The shell's own extensions interface and its two properties.
DBusHandlerResult onExtensionsCall(DBusConnection* conn, DBusMessage* call, void* /*unused*/) {
  if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const bool property = dbus_message_has_interface(call, DBUS_INTERFACE_PROPERTIES);
  if (!property && !dbus_message_has_interface(call, kExtensionsInterface))
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  std::string member = dbus_message_get_member(call);
  std::string mode = state.modes.count(member) ? state.modes[member] : "normal";
  ++state.calls[member];
  if (mode == "silent") return DBUS_HANDLER_RESULT_HANDLED;
  DBusMessage* reply = nullptr;
  if (mode == "error") {
    reply = dbus_message_new_error(call, "org.gnome.Shell.Error.Test", "scripted failure");
  } else if (mode == "wrong") {
    reply = dbus_message_new_method_return(call);
    dbus_int32_t number = 7;
    dbus_message_append_args(reply, DBUS_TYPE_INT32, &number, DBUS_TYPE_INVALID);
  } else if (property && member == "Get") {
    const char* iface = nullptr;
    const char* name = nullptr;
    dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name,
                          DBUS_TYPE_INVALID);
    std::string which = name ? name : "";
    DBusMessageIter iter, variant;
    if (which == "ShellVersion") {
      reply = dbus_message_new_method_return(call);
      dbus_message_iter_init_append(reply, &iter);
      const char* text = state.shellVersion.c_str();
      dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "s", &variant);
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
      dbus_message_iter_close_container(&iter, &variant);
    } else if (which == "UserExtensionsEnabled") {
      reply = dbus_message_new_method_return(call);
      dbus_message_iter_init_append(reply, &iter);
      dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "b", &variant);
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &state.userExtensions);
      dbus_message_iter_close_container(&iter, &variant);
    } else {
      reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
    }
  } else if (member == "GetExtensionInfo") {
    reply = dbus_message_new_method_return(call);
    appendExtensionInfo(reply);
  } else if (member == "GetExtensionErrors") {
    reply = dbus_message_new_method_return(call);
    DBusMessageIter iter, array;
    dbus_message_iter_init_append(reply, &iter);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "s", &array);
    for (const std::string& e : state.errors) {
      const char* text = e.c_str();
      dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &text);
    }
    dbus_message_iter_close_container(&iter, &array);
  } else if (member == "EnableExtension") {
    reply = dbus_message_new_method_return(call);
    dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &state.enableResult, DBUS_TYPE_INVALID);
  } else {
    reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
  }
  dbus_connection_send(conn, reply, nullptr);
  dbus_message_unref(reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

void emitPointer(DBusConnection* conn, const std::set<std::string>& to, dbus_bool_t down,
                 dbus_uint64_t count) {
  for (const std::string& name : to) {
    DBusMessage* signal = dbus_message_new_signal(kPath, kInterface, "PointerChanged");
    dbus_message_set_destination(signal, name.c_str());
    dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &down, DBUS_TYPE_UINT64, &count,
                             DBUS_TYPE_INVALID);
    dbus_connection_send(conn, signal, nullptr);
    dbus_message_unref(signal);
  }
  dbus_connection_flush(conn);
}

// Every other connection on the bus, as a squatter would find them.
std::set<std::string> everyoneBut(DBusConnection* conn) {
  std::set<std::string> names;
  DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                   DBUS_INTERFACE_DBUS, "ListNames");
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, call, 2000, nullptr);
  dbus_message_unref(call);
  if (!reply) return names;
  char** list = nullptr;
  int n = 0;
  if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &list, &n,
                            DBUS_TYPE_INVALID)) {
    for (int i = 0; i < n; ++i)
      if (list[i][0] == ':' && std::strcmp(list[i], dbus_bus_get_unique_name(conn)) != 0)
        names.insert(list[i]);
    dbus_free_string_array(list);
  }
  dbus_message_unref(reply);
  return names;
}

// A steady stream of method calls, with no reply wanted, from a connection of its own on a
// thread of its own; each about 300 bytes on the wire.
struct Flood {
  std::thread thread;
  std::atomic<bool> stop{false};
};
Flood flood;

void floodCalls(std::set<std::string> to, int kibPerSecond) {
  DBusConnection* conn = testsupport::connectToSessionBus("fake_shell_service");
  if (!conn) return;
  const std::string padding(200, 'x');
  const char* text = padding.c_str();
  constexpr auto kStep = std::chrono::milliseconds(10);
  const int perStep = std::max(1, kibPerSecond * 1024 / 100 / 300);
  auto next = std::chrono::steady_clock::now();
  while (!flood.stop) {
    for (int i = 0; i < perStep; ++i) {
      for (const std::string& name : to) {
        DBusMessage* call = dbus_message_new_method_call(name.c_str(), "/org/desktopprobes/Flood",
                                                         "org.desktopprobes.Flood", "Call");
        dbus_message_set_no_reply(call, TRUE);
        dbus_message_append_args(call, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        dbus_connection_send(conn, call, nullptr);
        dbus_message_unref(call);
      }
    }
    dbus_connection_flush(conn);
    next += kStep;
    std::this_thread::sleep_until(next);
  }
  dbus_connection_close(conn);
  dbus_connection_unref(conn);
}

void stopFlood() {
  flood.stop = true;
  if (flood.thread.joinable()) flood.thread.join();
  flood.stop = false;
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
    state.watchers.clear();
    return "ok";
  }
  if (command == "disable") {
    dbus_bus_release_name(conn, kName, &error);
    dbus_error_free(&error);
    state.watchers.clear();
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
  } else if (command == "pointer" || command == "forge-pointer" || command == "squat-pointer") {
    int down = 0;
    dbus_uint64_t count = 0;
    in >> down >> count;
    if (command == "pointer") {
      state.down = down != 0;
      state.dragCount = count;
      emitPointer(conn, state.watchers, down != 0, count);
    } else if (command == "forge-pointer") {
      emitPointer(forger, state.watchers, down != 0, count);
    } else {
      emitPointer(conn, everyoneBut(conn), down != 0, count);
    }
  } else if (command == "watch-calls") {
    return std::to_string(state.watchCalls);
  } else if (command == "calls") {
    std::string member;
    in >> member;
    int count = 0;
    for (const auto& [name, n] : state.calls)
      if (member.empty() || name == member) count += n;
    return std::to_string(count);
  } else if (command == "flood") {
    int kibPerSecond = 0;
    in >> kibPerSecond;
    stopFlood();
    if (kibPerSecond > 0) flood.thread = std::thread(floodCalls, state.watchers, kibPerSecond);
  } else if (command == "shell-version") {
    in >> state.shellVersion;
  } else if (command == "user-extensions") {
    int on = 1;
    in >> on;
    state.userExtensions = on != 0;
  } else if (command == "info") {
    std::string first;
    in >> first;
    state.infoKnown = first != "none";
    if (state.infoKnown) {
      state.infoState = std::stod(first);
      in >> state.infoPath;
    }
  } else if (command == "info-versions") {
    state.infoVersions.clear();
    for (std::string v; in >> v;) state.infoVersions.push_back(v);
  } else if (command == "info-error" || command == "errors") {
    std::string text;
    std::getline(in >> std::ws, text);
    if (command == "errors") {
      state.errors.push_back(text);
    } else {
      state.infoError = text;
    }
  } else if (command == "info-hostile") {
    in >> state.infoHostile;
  } else if (command == "enable-result") {
    int ok = 0;
    in >> ok;
    state.enableResult = ok != 0;
  } else {
    return "unknown";
  }
  return "ok";
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  DBusConnection* conn = testsupport::connectToSessionBus("fake_shell_service");
  DBusConnection* forger = testsupport::connectToSessionBus("fake_shell_service");
  if (!conn || !forger) return 1;
  DBusObjectPathVTable vtable{};
  vtable.message_function = onCall;
  if (!dbus_connection_register_object_path(conn, kPath, &vtable, nullptr)) return 1;
  DBusObjectPathVTable extensions{};
  extensions.message_function = onExtensionsCall;
  if (!dbus_connection_register_object_path(conn, kExtensionsPath, &extensions, nullptr)) return 1;
  testsupport::serveCommands({conn, forger},
                             [&](const std::string& line) { return run(conn, forger, line); });
  stopFlood();
  return 0;
}
