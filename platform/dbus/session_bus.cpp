// The session-bus connection. libdbus prints a warning to standard error on every failed argument
// check (DBUS_FATAL_WARNINGS=0, set before its first use, only stops the abort that would follow),
// so every string handed to it here is checked first. Connections are private, made only to unix
// sockets served by our own user, closed before released, and never end the process on a
// disconnect.
#include "session_bus.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/posix/monotonic_clock.h"

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace platform::dbus {

namespace {

using platform::posix::monotonicNowNs;

// A reconnection from a tick: well within the tick.
constexpr std::chrono::milliseconds kQuickConnect{20};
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
std::vector<std::string> runtimeDirBus() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return {};
  std::string path = std::string(dir) + "/bus";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return {};
  return {"unix:path=" + escaped(path.c_str())};
}

void onInterrupt(int /*signal*/) {}

// libdbus connects with a blocking connect(2), which a listener that never accepts (its backlog
// full: a stopped bus) holds for good. A one-shot timer signal to this thread, caught without
// SA_RESTART, ends that connect with EINTR at the deadline; the signal's disposition and mask are
// restored afterwards.
DBusConnection* openBefore(const char* address, Deadline deadline) {
  if (deadline.passed()) return nullptr;
  struct sigaction interrupt {
  }, previous{};
  interrupt.sa_handler = onInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigset_t alarm, oldMask;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event.sigev_notify_thread_id = gettid();
  timer_t timer{};
  if (sigaction(SIGALRM, &interrupt, &previous) != 0) return nullptr;
  pthread_sigmask(SIG_UNBLOCK, &alarm, &oldMask);
  bool armed = timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
  DBusConnection* conn = nullptr;
  if (armed) {
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(deadline.atNs / platform::posix::kNsPerSecond);
    at.it_value.tv_nsec = static_cast<long>(deadline.atNs % platform::posix::kNsPerSecond);
    if (timer_settime(timer, TIMER_ABSTIME, &at, nullptr) == 0) {
      DBusError error = DBUS_ERROR_INIT;
      conn = dbus_connection_open_private(address, &error);
      dbus_error_free(&error);
    }
    // A signal already sent was delivered to the handler above before this returns.
    timer_delete(timer);
  }
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  return conn;
}

// Whether the process at the other end of conn's socket runs as our user: checked before
// libdbus writes its first byte, so no other user's server learns anything from us.
bool servedByUs(DBusConnection* conn) {
  int fd = -1;
  if (!dbus_connection_get_socket(conn, &fd) || fd < 0) return false;
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == getuid();
}

int helloSlot() {
  static dbus_int32_t slot = -1;
  if (slot < 0) dbus_connection_allocate_data_slot(&slot);
  return slot;
}

void releasePending(void* pending) {
  if (pending) dbus_pending_call_unref(static_cast<DBusPendingCall*>(pending));
}

}  // namespace

std::vector<std::string> sessionBusEntries() {
  keepLibraryQuiet();
  const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!given || !*given) return runtimeDirBus();
  DBusAddressEntry** entries = nullptr;
  int count = 0;
  DBusError error = DBUS_ERROR_INIT;
  if (!dbus_parse_address(given, &entries, &count, &error)) {
    dbus_error_free(&error);
    return {};
  }
  std::vector<std::string> found;
  for (int i = 0; i < count; ++i) {
    if (std::string(dbus_address_entry_get_method(entries[i])) != "unix") continue;
    // Without the bus's guid: a bus restarted on the same path has a new one, and the sentry
    // connects to it again.
    for (const char* key : {"path", "abstract"}) {
      const char* value = dbus_address_entry_get_value(entries[i], key);
      if (value && *value) {
        found.push_back(std::string("unix:") + key + "=" + escaped(value));
        break;
      }
    }
  }
  dbus_address_entries_free(entries);
  return found;
}

DBusConnection* openSessionBus(Deadline deadline) {
  DBusConnection* conn = nullptr;
  for (const std::string& entry : sessionBusEntries()) {
    conn = openBefore(entry.c_str(), deadline);
    if (conn && servedByUs(conn)) break;
    closeSessionBus(conn);
  }
  if (!conn) return nullptr;
  dbus_connection_set_exit_on_disconnect(conn, FALSE);
  dbus_connection_set_max_message_size(conn, kMaxMessageBytes);
  DBusMessage* hello =
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  DBusPendingCall* pending = sendCall(conn, hello);
  if (!pending || helloSlot() < 0 ||
      !dbus_connection_set_data(conn, helloSlot(), pending, releasePending)) {
    releasePending(pending);
    closeSessionBus(conn);
  }
  return conn;
}

DBusConnection* openSessionBus() { return openSessionBus(Deadline::in(kQuickConnect)); }

const char* uniqueName(DBusConnection* conn, Deadline deadline) {
  if (!conn) return nullptr;
  if (const char* known = dbus_bus_get_unique_name(conn)) return known;
  auto* pending = static_cast<DBusPendingCall*>(dbus_connection_get_data(conn, helloSlot()));
  if (!pending) return nullptr;
  dbus_pending_call_ref(pending);
  Message reply = awaitReply(conn, pending, deadline);
  const char* name = nullptr;
  if (!carries(reply.get(), DBUS_TYPE_STRING_AS_STRING) ||
      !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) ||
      !isUniqueName(name) || !dbus_bus_set_unique_name(conn, name))
    return nullptr;
  return dbus_bus_get_unique_name(conn);
}

void closeSessionBus(DBusConnection*& conn) {
  if (!conn) return;
  // Hello's pending call holds a reference to the connection: released first, or neither would be.
  if (helloSlot() >= 0) dbus_connection_set_data(conn, helloSlot(), nullptr, nullptr);
  dbus_connection_close(conn);
  dbus_connection_unref(conn);
  conn = nullptr;
}

DBusPendingCall* sendCall(DBusConnection* conn, DBusMessage* call) {
  DBusPendingCall* pending = nullptr;
  if (conn && call) dbus_connection_send_with_reply(conn, call, &pending, DBUS_TIMEOUT_INFINITE);
  if (call) dbus_message_unref(call);
  return pending;
}

Message awaitReply(DBusConnection* conn, DBusPendingCall*& pending, Deadline deadline) {
  if (!pending) return nullptr;
  for (;;) {
    // A reply is matched to its call when dispatched; what else came goes to its handlers.
    while (!dbus_pending_call_get_completed(pending) &&
           dbus_connection_get_dispatch_status(conn) == DBUS_DISPATCH_DATA_REMAINS)
      dbus_connection_dispatch(conn);
    if (dbus_pending_call_get_completed(pending)) break;
    int left = deadline.pollMs();
    if (left <= 0 || !dbus_connection_read_write(conn, left)) break;
  }
  Message reply(dbus_pending_call_get_completed(pending) ? dbus_pending_call_steal_reply(pending)
                                                         : nullptr);
  if (!reply) dbus_pending_call_cancel(pending);
  dbus_pending_call_unref(pending);
  pending = nullptr;
  return reply;
}

DBusMessage* callAndWait(DBusConnection* conn, DBusMessage* call, Deadline deadline) {
  if (!conn || !call || deadline.passed()) return nullptr;
  dbus_message_ref(call);
  DBusPendingCall* pending = sendCall(conn, call);
  return awaitReply(conn, pending, deadline).release();
}

void sendWithoutReply(DBusConnection* conn, DBusMessage* message) {
  if (!message) return;
  dbus_message_set_no_reply(message, TRUE);
  if (conn) dbus_connection_send(conn, message, nullptr);
  dbus_message_unref(message);
}

void drainWrites(DBusConnection* conn, Deadline deadline) {
  if (!conn) return;
  // read_write waits for input too once nothing is left to write: only called while something is.
  for (bool first = true; dbus_connection_has_messages_to_send(conn); first = false) {
    int left = deadline.pollMs();
    if ((left <= 0 && !first) || !dbus_connection_read_write(conn, left)) return;
  }
}

bool carries(DBusMessage* message, const char* signature) {
  if (!message) return false;
  int type = dbus_message_get_type(message);
  if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_SIGNAL) return false;
  return dbus_message_has_signature(message, signature);
}

DBusMessage* nameOwnerCall(const char* name) {
  if (!name || !dbus_validate_bus_name(name, nullptr)) return nullptr;
  DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                   DBUS_INTERFACE_DBUS, "GetNameOwner");
  if (call && !dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    return nullptr;
  }
  return call;
}

std::string ownerFrom(DBusMessage* reply) {
  const char* owner = nullptr;
  if (!carries(reply, DBUS_TYPE_STRING_AS_STRING) ||
      !dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID) ||
      !isUniqueName(owner))
    return "";
  return owner;
}

bool isUniqueName(const char* name) {
  return name && name[0] == ':' && dbus_validate_bus_name(name, nullptr);
}

}  // namespace platform::dbus
