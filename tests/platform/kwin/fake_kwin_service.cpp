// A stand-in for KWin's scripting service (org.kde.KWin, /Scripting), scripted line by line on
// standard input; answers "ok" (or a figure) on standard output after each line. Running a
// script (its object's run(), or start() for all loaded) reads its first line (the asker's
// settings) and answers as the mode says. Commands:
//   own                          take org.kde.KWin
//   objects 5|6                  where loaded scripts' objects live: /<id> (KWin 5, the default)
//                                or /Scripting/Script<id> (KWin 6)
//   pid N|self                   the active process the answers name
//   window JSON | clear-windows  the windows the answers carry
//   mode normal|silent|wrong-token|forged|garbage|load-error   how scripts and loadScript answer
//   load-other                   loads a script of another client, left unstarted
//   loaded                       prints how many scripts are loaded
//   started                      prints the names of the scripts that ran, space-separated
//   unloads                      prints the names unloadScript was called with, space-separated
//   modes                        prints the permission bits of the script files that ran
//   module own|squat             our KWin module's name (org.desktopprobes.KWin) taken by KWin's
//                                connection, or by another one (which answers for it too)
//   module-mode normal|version2|wrong-signature|unknown-flag|silent   how the module answers
//                                (FocusedWindows: the pid and windows above, as flags)
//   module-calls                 prints how many FocusedWindows() calls came in
#include <dbus/dbus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scripted_bus_service.h"

namespace {

using nlohmann::json;

struct State {
  int pid = 0;
  json windows = json::array();
  std::string mode = "normal";
  std::map<std::string, std::string> loaded;  // name -> path
  std::map<int, std::string> ids;             // id -> name
  std::vector<std::string> started;
  int objects = 5;
  std::string unloads;
  std::string fileModes;
  int nextId = 0;
  std::string moduleMode = "normal";
  int moduleCalls = 0;
};

State state;
DBusConnection* forger = nullptr;

void answer(DBusConnection* conn, const json& probe) {
  json body = {{"token", probe.value("token", "")},
               {"pid", state.pid},
               {"windows", state.windows},
               {"x11Stacked", 0}};
  if (state.mode == "wrong-token") body["token"] = "0123456789abcdef0123456789abcdef";
  std::string text = state.mode == "garbage" ? "{\"token\":" : body.dump();
  DBusMessage* call = dbus_message_new_method_call(
      probe.value("bus", "").c_str(), probe.value("path", "/").c_str(),
      probe.value("iface", "x.y").c_str(), probe.value("member", "x").c_str());
  if (!call) return;
  const char* arg = text.c_str();
  dbus_message_append_args(call, DBUS_TYPE_STRING, &arg, DBUS_TYPE_INVALID);
  dbus_message_set_no_reply(call, TRUE);
  dbus_connection_send(state.mode == "forged" ? forger : conn, call, nullptr);
  dbus_message_unref(call);
}

void runScript(DBusConnection* conn, const std::string& name, const std::string& path) {
  for (const std::string& s : state.started)
    if (s == name) return;
  state.started.push_back(name);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    char bits[8];
    std::snprintf(bits, sizeof bits, "%o", st.st_mode & 07777);
    state.fileModes += (state.fileModes.empty() ? "" : " ") + std::string(bits);
  }
  std::ifstream file(path);
  std::string first;
  std::getline(file, first);
  const std::string prefix = "var probe = ";
  if (first.rfind(prefix, 0) != 0 || first.empty() || first.back() != ';') return;
  json probe =
      json::parse(first.substr(prefix.size(), first.size() - prefix.size() - 1), nullptr, false);
  if (probe.is_object() && state.mode != "silent") answer(conn, probe);
}

// The id a loaded script's object path names in this KWin's style, or -1.
int objectId(const std::string& path) {
  const std::string prefix = state.objects == 5 ? "/" : "/Scripting/Script";
  if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size()) return -1;
  std::string digits = path.substr(prefix.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(digits);
}

// run() on a script's object: that script only.
DBusHandlerResult onScriptCall(DBusConnection* conn, DBusMessage* call) {
  int id = objectId(dbus_message_get_path(call));
  auto named = state.ids.find(id);
  DBusMessage* reply = nullptr;
  if (id < 0 || named == state.ids.end() || !state.loaded.count(named->second)) {
    reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
  } else {
    if (std::string(dbus_message_get_member(call)) == "run")
      runScript(conn, named->second, state.loaded[named->second]);
    reply = dbus_message_new_method_return(call);
  }
  if (!dbus_message_get_no_reply(call)) dbus_connection_send(conn, reply, nullptr);
  dbus_message_unref(reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

// The module's flags (platform/kwin/module/focused_windows.h), from the script's JSON keys.
dbus_uint32_t moduleFlags(const json& w) {
  static const char* const kKeys[] = {"active",    "x11",          "normalWindow", "dialog",
                                      "dock",      "splash",       "utility",      "toolbar",
                                      "menu",      "notification", "popupWindow",  "keepAbove",
                                      "keepBelow", "minimized",    "onDesktop",    "onActivity"};
  dbus_uint32_t flags = 0;
  for (dbus_uint32_t bit = 0; bit < 16; ++bit)
    if (w.value(kKeys[bit], false)) flags |= 1u << bit;
  return state.moduleMode == "unknown-flag" ? flags | (1u << 20) : flags;
}

DBusHandlerResult onModuleCall(DBusConnection* conn, DBusMessage* call) {
  const std::string member = dbus_message_get_member(call);
  if (member == "FocusedWindows") ++state.moduleCalls;
  if (state.moduleMode == "silent") return DBUS_HANDLER_RESULT_HANDLED;
  DBusMessage* reply = dbus_message_new_method_return(call);
  if (member == "Version") {
    dbus_uint32_t version = state.moduleMode == "version2" ? 2 : 1;
    dbus_message_append_args(reply, DBUS_TYPE_UINT32, &version, DBUS_TYPE_INVALID);
  } else if (member == "FocusedWindows") {
    // A squatter names another process.
    dbus_int32_t pid = conn == forger ? 1 : state.pid;
    DBusMessageIter iter, array;
    dbus_message_iter_init_append(reply, &iter);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &pid);
    const bool wrong = state.moduleMode == "wrong-signature";
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, wrong ? "(uudd)" : "(uuddd)", &array);
    for (const json& w : state.windows) {
      DBusMessageIter fields;
      dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &fields);
      dbus_uint32_t flags = moduleFlags(w);
      dbus_uint32_t x11 = w.value("x11Window", 0u);
      double opacity = w.value("opacity", 1.0), width = w.value("width", 0.0),
             height = w.value("height", 0.0);
      dbus_message_iter_append_basic(&fields, DBUS_TYPE_UINT32, &flags);
      dbus_message_iter_append_basic(&fields, DBUS_TYPE_UINT32, &x11);
      dbus_message_iter_append_basic(&fields, DBUS_TYPE_DOUBLE, &opacity);
      dbus_message_iter_append_basic(&fields, DBUS_TYPE_DOUBLE, &width);
      if (!wrong) dbus_message_iter_append_basic(&fields, DBUS_TYPE_DOUBLE, &height);
      dbus_message_iter_close_container(&array, &fields);
    }
    dbus_message_iter_close_container(&iter, &array);
  } else {
    dbus_message_unref(reply);
    reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
  }
  dbus_connection_send(conn, reply, nullptr);
  dbus_message_unref(reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

DBusHandlerResult onCall(DBusConnection* conn, DBusMessage* call, void* /*unused*/) {
  if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  if (dbus_message_has_interface(call, "org.desktopprobes.KWin1") &&
      dbus_message_has_path(call, "/org/desktopprobes/KWin"))
    return onModuleCall(conn, call);
  if (conn == forger) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  if (dbus_message_has_interface(call, "org.kde.kwin.Script")) return onScriptCall(conn, call);
  if (!dbus_message_has_interface(call, "org.kde.kwin.Scripting") ||
      !dbus_message_has_path(call, "/Scripting"))
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  std::string member = dbus_message_get_member(call);
  DBusMessage* reply = nullptr;
  const char* a = nullptr;
  const char* b = nullptr;
  if (member == "loadScript" && dbus_message_has_signature(call, "ss") &&
      dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &a, DBUS_TYPE_STRING, &b,
                            DBUS_TYPE_INVALID)) {
    if (state.mode == "load-error") {
      reply = dbus_message_new_error(call, "org.kde.Test.Error", "scripted failure");
    } else {
      dbus_int32_t id = state.loaded.count(b) ? -1 : state.nextId++;
      if (id >= 0) {
        state.loaded[b] = a;
        state.ids[id] = b;
      }
      reply = dbus_message_new_method_return(call);
      dbus_message_append_args(reply, DBUS_TYPE_INT32, &id, DBUS_TYPE_INVALID);
    }
  } else if (member == "start") {
    std::map<std::string, std::string> all = state.loaded;
    for (const auto& [name, path] : all) runScript(conn, name, path);
    reply = dbus_message_new_method_return(call);
  } else if (member == "unloadScript" &&
             dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &a, DBUS_TYPE_INVALID)) {
    dbus_bool_t was = state.loaded.erase(a) > 0;
    state.unloads += (state.unloads.empty() ? "" : " ") + std::string(a);
    reply = dbus_message_new_method_return(call);
    dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &was, DBUS_TYPE_INVALID);
  } else {
    reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
  }
  if (!dbus_message_get_no_reply(call)) dbus_connection_send(conn, reply, nullptr);
  dbus_message_unref(reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

std::string run(DBusConnection* conn, const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "own") {
    DBusError error = DBUS_ERROR_INIT;
    int r = dbus_bus_request_name(conn, "org.kde.KWin", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    dbus_error_free(&error);
    return r == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER ? "ok" : "failed";
  }
  if (command == "module") {
    std::string who;
    in >> who;
    DBusError error = DBUS_ERROR_INIT;
    int r = dbus_bus_request_name(who == "squat" ? forger : conn, "org.desktopprobes.KWin",
                                  DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    dbus_error_free(&error);
    return r == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER ? "ok" : "failed";
  }
  if (command == "pid") {
    std::string pid;
    in >> pid;
    state.pid = pid == "self" ? static_cast<int>(getpid()) : std::stoi(pid);
  } else if (command == "window") {
    std::string rest;
    std::getline(in, rest);
    json w = json::parse(rest, nullptr, false);
    if (w.is_discarded()) return "bad json";
    // As the script marks a native window that is not the active one, unless told otherwise.
    for (const char* flag : {"active", "x11"})
      if (w.is_object() && !w.contains(flag)) w[flag] = false;
    if (w.is_object() && !w.contains("x11Window")) w["x11Window"] = 0;
    if (w.is_object() && !w.contains("x11Place")) w["x11Place"] = nullptr;
    state.windows.push_back(w);
  } else if (command == "clear-windows") {
    state.windows = json::array();
  } else if (command == "mode") {
    in >> state.mode;
  } else if (command == "objects") {
    in >> state.objects;
  } else if (command == "load-other") {
    state.ids[state.nextId++] = "other-client";
    state.loaded["other-client"] = "/nonexistent/other-client.js";
  } else if (command == "started") {
    std::string names;
    for (const std::string& n : state.started) names += (names.empty() ? "" : " ") + n;
    return names.empty() ? "-" : names;
  } else if (command == "loaded") {
    return std::to_string(state.loaded.size());
  } else if (command == "unloads") {
    return state.unloads.empty() ? "-" : state.unloads;
  } else if (command == "module-mode") {
    in >> state.moduleMode;
  } else if (command == "module-calls") {
    return std::to_string(state.moduleCalls);
  } else if (command == "modes") {
    return state.fileModes.empty() ? "-" : state.fileModes;
  } else {
    return "unknown";
  }
  return "ok";
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  DBusConnection* conn = testsupport::connectToSessionBus("fake_kwin_service");
  forger = testsupport::connectToSessionBus("fake_kwin_service");
  if (!conn || !forger) return 1;
  DBusObjectPathVTable vtable{};
  vtable.message_function = onCall;
  // KWin's script objects come and go under / (5) or /Scripting (6).
  if (!dbus_connection_register_fallback(conn, "/", &vtable, nullptr) ||
      !dbus_connection_register_fallback(forger, "/", &vtable, nullptr))
    return 1;
  testsupport::serveCommands({conn, forger},
                             [&](const std::string& line) { return run(conn, line); });
  return 0;
}
