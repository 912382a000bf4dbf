// The query's conversation with KWin. loadScript, start and unloadScript are queued in that order
// and KWin takes them in that order, so even one that stopped and resumes later loads, runs and
// unloads the script. The script also unloads itself once it ran: a killed asker leaves at most
// a loaded, unstarted script, which the next start() (anyone's) runs and so removes.
#include "script_query.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "answer_decoding.h"
#include "platform/dbus/session_bus.h"
#include "platform/kwin/query_script_text.h"
#include "platform/posix/monotonic_clock.h"
#include "script_file.h"

namespace kwin {

namespace {

constexpr const char* kScriptingPath = "/Scripting";
constexpr const char* kScriptingInterface = "org.kde.kwin.Scripting";
// The token is the answer's proof of origin: only KWin, reading our private file, learns it.
constexpr std::size_t kTokenBytes = 16;
constexpr std::size_t kNonceBytes = 8;

struct Waiting {
  const std::string& owner;
  const std::string& token;
  std::optional<KwinAnswer> answer;
};

void replyTo(DBusConnection* conn, DBusMessage* call, bool accepted) {
  DBusMessage* reply = accepted ? dbus_message_new_method_return(call)
                                : dbus_message_new_error(call, DBUS_ERROR_ACCESS_DENIED, "refused");
  sessionbus::sendWithoutReply(conn, reply);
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
    waiting->answer = decodeAnswer(text, waiting->token);
  if (!dbus_message_get_no_reply(message)) replyTo(conn, message, waiting->answer.has_value());
  return DBUS_HANDLER_RESULT_HANDLED;
}

DBusMessage* scriptingCall(const std::string& kwinOwner, const char* member) {
  DBusMessage* call =
      dbus_message_new_method_call(kwinOwner.c_str(), kScriptingPath, kScriptingInterface, member);
  if (call) dbus_message_set_auto_start(call, FALSE);
  return call;
}

// Queued, not waited for.
void queueUnload(DBusConnection* conn, const std::string& kwinOwner, const std::string& name) {
  DBusMessage* call = scriptingCall(kwinOwner, "unloadScript");
  const char* arg = name.c_str();
  if (call && !dbus_message_append_args(call, DBUS_TYPE_STRING, &arg, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    return;
  }
  sessionbus::sendWithoutReply(conn, call);
}

// loadScript(ss): KWin also has a one-argument overload, so the signature is given in full.
DBusPendingCall* queueLoad(DBusConnection* conn, const std::string& kwinOwner,
                           const std::string& path, const std::string& name, int timeoutMs) {
  DBusMessage* call = scriptingCall(kwinOwner, "loadScript");
  if (!call) return nullptr;
  const char* pathArg = path.c_str();
  const char* nameArg = name.c_str();
  DBusPendingCall* pending = nullptr;
  if (dbus_message_append_args(call, DBUS_TYPE_STRING, &pathArg, DBUS_TYPE_STRING, &nameArg,
                               DBUS_TYPE_INVALID))
    dbus_connection_send_with_reply(conn, call, &pending, timeoutMs);
  dbus_message_unref(call);
  return pending;
}

// A unique bus name as the bus daemon hands them out (":1.42"): only such a name goes into the
// script.
bool isUniqueName(const char* name) {
  if (!name || name[0] != ':' || name[1] == '\0') return false;
  for (const char* c = name + 1; *c; ++c)
    if (!((*c >= '0' && *c <= '9') || *c == '.')) return false;
  return true;
}

std::string scriptText(const char* busName, const std::string& token, const std::string& name) {
  nlohmann::json probe = {
      {"bus", busName},          {"path", kAnswerPath}, {"iface", kAnswerInterface},
      {"member", kAnswerMember}, {"token", token},      {"name", name}};
  return "var probe = " + probe.dump() + ";\n" + kQueryScriptBody;
}

// Whether a finished loadScript refused: an error, or an id below 0.
bool loadRefused(DBusPendingCall* load) {
  sessionbus::Message reply(dbus_pending_call_steal_reply(load));
  dbus_int32_t id = -1;
  if (sessionbus::carries(reply.get(), DBUS_TYPE_INT32_AS_STRING))
    dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_INVALID);
  return id < 0;
}

// Dispatches what arrives until the answer, a refused load, a lost bus or the deadline.
void awaitAnswer(DBusConnection* conn, DBusPendingCall*& load, const Waiting& waiting,
                 int timeoutMs) {
  constexpr std::int64_t kNsPerMs = 1'000'000;
  const std::int64_t deadlineNs = platform::posix::monotonicNowNs() + timeoutMs * kNsPerMs;
  while (!waiting.answer) {
    if (load && dbus_pending_call_get_completed(load)) {
      bool refused = loadRefused(load);
      dbus_pending_call_unref(load);
      load = nullptr;
      if (refused) return;
    }
    std::int64_t leftNs = deadlineNs - platform::posix::monotonicNowNs();
    if (leftNs <= 0) return;
    int leftMs = static_cast<int>((leftNs + kNsPerMs - 1) / kNsPerMs);
    if (!dbus_connection_read_write_dispatch(conn, leftMs)) return;
  }
}

}  // namespace

std::optional<KwinAnswer> askKwin(DBusConnection* conn, const std::string& kwinOwner,
                                  int timeoutMs) {
  const char* ourName = conn ? dbus_bus_get_unique_name(conn) : nullptr;
  if (!isUniqueName(ourName) || kwinOwner.empty()) return std::nullopt;

  for (const std::string& stale : removeStaleScriptFiles()) queueUnload(conn, kwinOwner, stale);

  std::string token = randomHex(kTokenBytes);
  std::string nonce = randomHex(kNonceBytes);
  if (token.empty() || nonce.empty()) return std::nullopt;
  std::string name = scriptName(static_cast<int>(getpid()), nonce);
  std::optional<ScriptFile> file = writeScriptFile(name, scriptText(ourName, token, name));
  if (!file) return std::nullopt;

  Waiting waiting{kwinOwner, token, std::nullopt};
  DBusObjectPathVTable vtable{};
  vtable.message_function = onAnswer;
  if (dbus_connection_try_register_object_path(conn, kAnswerPath, &vtable, &waiting, nullptr)) {
    DBusPendingCall* load = queueLoad(conn, kwinOwner, file->path, name, timeoutMs);
    DBusMessage* start = load ? scriptingCall(kwinOwner, "start") : nullptr;
    sessionbus::sendWithoutReply(conn, start);
    if (load) awaitAnswer(conn, load, waiting, timeoutMs);
    if (load) {
      dbus_pending_call_cancel(load);
      dbus_pending_call_unref(load);
    }
    dbus_connection_unregister_object_path(conn, kAnswerPath);
  }
  queueUnload(conn, kwinOwner, name);
  dbus_connection_flush(conn);
  removeScriptFile(*file);
  return std::move(waiting.answer);
}

}  // namespace kwin
