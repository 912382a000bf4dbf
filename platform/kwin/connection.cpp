// The query's conversation with KWin. loadScript is asked first; its reply is the script's id,
// and only that script object is then run (Scripting.start() would make KWin re-read its
// configuration and start every loaded script, other clients' too). unloadScript is queued after
// them whatever happened, and KWin takes them in that order, so even one that stopped and resumes
// later loads, runs and unloads the script. The script also unloads itself once it ran; a killed
// asker leaves at most a loaded script that never runs, which a later run unloads with its file.
#include "connection.h"

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/dbus/session_bus.h"
#include "platform/kwin/query_script_text.h"
#include "reply_decoding.h"
#include "script_file.h"

namespace platform::kwin {

namespace {

constexpr const char* kScriptingPath = "/Scripting";
constexpr const char* kScriptingInterface = "org.kde.kwin.Scripting";
constexpr const char* kScriptInterface = "org.kde.kwin.Script";
// The token is the answer's proof of origin: only KWin, reading our private file, learns it.
constexpr std::size_t kTokenBytes = 16;
constexpr std::size_t kNonceBytes = 8;
// Killed runs' scripts unloaded per run: a directory full of them costs one run no more.
constexpr std::size_t kMaxStaleUnloads = 4;

struct Waiting {
  const std::string& owner;
  const std::string& token;
  // As the script wrote it: the X11 owners are asked once the bus is left, never from here.
  std::optional<KwinAnswer> answer;
};

void replyTo(DBusConnection* conn, DBusMessage* call, bool accepted) {
  DBusMessage* reply = accepted ? dbus_message_new_method_return(call)
                                : dbus_message_new_error(call, DBUS_ERROR_ACCESS_DENIED, "refused");
  platform::dbus::sendWithoutReply(conn, reply);
}

// Takes the first answer that comes from KWin's connection with our token; refuses the rest.
DBusHandlerResult onAnswer(DBusConnection* conn, DBusMessage* message, void* data) {
  auto* waiting = static_cast<Waiting*>(data);
  if (!dbus_message_is_method_call(message, kAnswerInterface, kAnswerMember))
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char* text = nullptr;
  if (!waiting->answer && dbus_message_has_sender(message, waiting->owner.c_str()) &&
      dbus_message_has_signature(message, DBUS_TYPE_STRING_AS_STRING) &&
      dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
    waiting->answer = readAnswer(text, waiting->token);
  if (!dbus_message_get_no_reply(message)) replyTo(conn, message, waiting->answer.has_value());
  return DBUS_HANDLER_RESULT_HANDLED;
}

// kwinOwner and path are checked by the caller: libdbus would print on an invalid one.
DBusMessage* kwinCall(const std::string& kwinOwner, const char* path, const char* interface,
                      const char* member) {
  DBusMessage* call = dbus_message_new_method_call(kwinOwner.c_str(), path, interface, member);
  if (call) dbus_message_set_auto_start(call, FALSE);
  return call;
}

// Queued, not waited for. name is one of our script names (ASCII).
void queueUnload(DBusConnection* conn, const std::string& kwinOwner, const std::string& name) {
  DBusMessage* call = kwinCall(kwinOwner, kScriptingPath, kScriptingInterface, "unloadScript");
  const char* arg = name.c_str();
  if (call && !dbus_message_append_args(call, DBUS_TYPE_STRING, &arg, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    return;
  }
  platform::dbus::sendWithoutReply(conn, call);
}

// loadScript(ss): KWin also has a one-argument overload, so the signature is given in full. The
// path must be valid UTF-8 (checked by the caller).
DBusPendingCall* queueLoad(DBusConnection* conn, const std::string& kwinOwner,
                           const std::string& path, const std::string& name) {
  DBusMessage* call = kwinCall(kwinOwner, kScriptingPath, kScriptingInterface, "loadScript");
  if (!call) return nullptr;
  const char* pathArg = path.c_str();
  const char* nameArg = name.c_str();
  if (!dbus_message_append_args(call, DBUS_TYPE_STRING, &pathArg, DBUS_TYPE_STRING, &nameArg,
                                DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    return nullptr;
  }
  return platform::dbus::sendCall(conn, call);
}

// The loaded script's object: "/<id>" on KWin 5, "/Scripting/Script<id>" on KWin 6. Both are
// asked to run; the one that does not exist refuses, unheard.
void queueRun(DBusConnection* conn, const std::string& kwinOwner, dbus_int32_t id) {
  const std::string number = std::to_string(id);
  std::string kwin5 = "/";
  kwin5.append(number);
  std::string kwin6 = kScriptingPath;
  kwin6.append("/Script").append(number);
  for (const std::string* path : {&kwin5, &kwin6})
    platform::dbus::sendWithoutReply(
        conn, kwinCall(kwinOwner, path->c_str(), kScriptInterface, "run"));
}

std::string scriptText(const char* busName, const std::string& token, const std::string& name) {
  nlohmann::json probe = {
      {"bus", busName},          {"path", kAnswerPath}, {"iface", kAnswerInterface},
      {"member", kAnswerMember}, {"token", token},      {"name", name}};
  return "var probe = " + probe.dump() + ";\n" + kQueryScriptBody;
}

// The id a finished loadScript gave; below 0 when it refused or failed.
dbus_int32_t loadedId(DBusPendingCall* load) {
  platform::dbus::Message reply(dbus_pending_call_steal_reply(load));
  dbus_int32_t id = -1;
  if (platform::dbus::carries(reply.get(), DBUS_TYPE_INT32_AS_STRING))
    dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_INVALID);
  return id;
}

// Dispatches what arrives until the answer, a refused load, a lost bus or the deadline; runs the
// script once its load has answered.
void awaitAnswer(DBusConnection* conn, DBusPendingCall*& load, const Waiting& waiting,
                 platform::dbus::Deadline deadline) {
  while (!waiting.answer) {
    if (load && dbus_pending_call_get_completed(load)) {
      dbus_int32_t id = loadedId(load);
      dbus_pending_call_unref(load);
      load = nullptr;
      if (id < 0) return;
      queueRun(conn, waiting.owner, id);
    }
    if (deadline.passed()) return;
    if (!dbus_connection_read_write_dispatch(conn, deadline.pollMs())) return;
  }
}

}  // namespace

std::optional<KwinAnswer> askKwin(DBusConnection* conn, const std::string& kwinOwner,
                                  const linux_desktop::ProbeDeadlines& by) {
  if (!platform::dbus::isUniqueName(kwinOwner.c_str())) return std::nullopt;
  const char* ourName = platform::dbus::uniqueName(conn, by.desktop);
  if (!ourName) return std::nullopt;

  for (const std::string& stale : removeStaleScriptFiles(kMaxStaleUnloads))
    queueUnload(conn, kwinOwner, stale);

  std::string token = randomHex(kTokenBytes);
  std::string nonce = randomHex(kNonceBytes);
  std::optional<ScriptFile> file;
  std::string name;
  if (!token.empty() && !nonce.empty()) {
    name = scriptName(static_cast<int>(getpid()), nonce);
    file = writeScriptFile(name, scriptText(ourName, token, name));
  }
  // KWin takes the path as a D-Bus string, which must be UTF-8; the runtime directory's name
  // need not be.
  if (file && !dbus_validate_utf8(file->path.c_str(), nullptr)) removeScriptFile(*file);

  Waiting waiting{kwinOwner, token, std::nullopt};
  DBusObjectPathVTable vtable{};
  vtable.message_function = onAnswer;
  if (file && file->dirFd >= 0 &&
      dbus_connection_try_register_object_path(conn, kAnswerPath, &vtable, &waiting, nullptr)) {
    DBusPendingCall* load = queueLoad(conn, kwinOwner, file->path, name);
    if (load) awaitAnswer(conn, load, waiting, by.desktop);
    if (load) {
      dbus_pending_call_cancel(load);
      dbus_pending_call_unref(load);
    }
    dbus_connection_unregister_object_path(conn, kAnswerPath);
    queueUnload(conn, kwinOwner, name);
  }
  platform::dbus::drainWrites(conn, by.desktop);
  if (file) removeScriptFile(*file);
  if (!waiting.answer) return std::nullopt;
  return withXwaylandOwners(std::move(*waiting.answer), by.owners);
}

}  // namespace platform::kwin
