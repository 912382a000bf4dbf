// A stand-in for the session bus daemon itself, for faults a real dbus-daemon never shows:
//   scripted_bus SOCKET MODE
// listens on SOCKET, prints "ready", and serves until killed. MODE:
//   never-accepts     listens with its backlog filled by connections of its own, accepting none
//   never-answers     accepts and reads, and never writes a byte
//   invalid-owner     authenticates, names the caller in Hello, and answers every GetNameOwner
//                     with a string that is no bus name; other calls get an error
//   wrong-types       the same, but GetNameOwner answers with a number
//   noise             authenticates, then answers the first message with bytes that are no message
// libdbus only builds and parses the messages; the socket and the authentication are ours.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Client {
  int fd = -1;
  std::string in;
  bool authenticated = false;
};

std::string mode;
dbus_uint32_t nextSerial = 1;

void sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void sendText(int fd, const std::string& text) { sendAll(fd, text.data(), text.size()); }

void sendMessage(int fd, DBusMessage* message) {
  dbus_message_set_serial(message, nextSerial++);
  dbus_message_set_sender(message, DBUS_SERVICE_DBUS);
  char* bytes = nullptr;
  int size = 0;
  if (dbus_message_marshal(message, &bytes, &size)) {
    sendAll(fd, bytes, static_cast<std::size_t>(size));
    dbus_free(bytes);
  }
}

void answer(int fd, DBusMessage* call) {
  if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL ||
      dbus_message_get_no_reply(call))
    return;
  if (mode == "noise") {
    sendText(fd, std::string(64, '\xff'));
    return;
  }
  DBusMessage* reply = nullptr;
  if (dbus_message_is_method_call(call, DBUS_INTERFACE_DBUS, "Hello")) {
    reply = dbus_message_new_method_return(call);
    const char* name = ":1.7";
    dbus_message_append_args(reply, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  } else if (dbus_message_is_method_call(call, DBUS_INTERFACE_DBUS, "GetNameOwner")) {
    reply = dbus_message_new_method_return(call);
    if (mode == "wrong-types") {
      dbus_int32_t number = 7;
      dbus_message_append_args(reply, DBUS_TYPE_INT32, &number, DBUS_TYPE_INVALID);
    } else {
      const char* owner = "no such name";
      dbus_message_append_args(reply, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID);
    }
  } else {
    reply = dbus_message_new_error(call, DBUS_ERROR_SERVICE_UNKNOWN, "nobody");
  }
  if (reply) {
    sendMessage(fd, reply);
    dbus_message_unref(reply);
  }
}

// Authentication lines until BEGIN, then whole messages; false when the client is done.
bool serve(Client& c) {
  char buffer[4096];
  ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  if (mode == "never-answers") return true;
  c.in.append(buffer, static_cast<std::size_t>(n));
  while (!c.authenticated) {
    if (!c.in.empty() && c.in[0] == '\0') c.in.erase(0, 1);
    std::size_t end = c.in.find("\r\n");
    if (end == std::string::npos) return true;
    std::string line = c.in.substr(0, end);
    c.in.erase(0, end + 2);
    if (line.rfind("AUTH EXTERNAL", 0) == 0) {
      sendText(c.fd, "OK 0123456789abcdef0123456789abcdef\r\n");
    } else if (line == "BEGIN") {
      c.authenticated = true;
    } else {
      sendText(c.fd, "ERROR\r\n");
    }
  }
  for (;;) {
    int needed = dbus_message_demarshal_bytes_needed(c.in.data(), static_cast<int>(c.in.size()));
    if (needed <= 0 || static_cast<std::size_t>(needed) > c.in.size()) return needed >= 0;
    DBusMessage* call = dbus_message_demarshal(c.in.data(), needed, nullptr);
    c.in.erase(0, static_cast<std::size_t>(needed));
    if (!call) return false;
    answer(c.fd, call);
    dbus_message_unref(call);
  }
}

int listenOn(const char* path, int backlog) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unlink(path);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, backlog) != 0)
    return -1;
  return fd;
}

// Connects to its own listener until the backlog refuses more: a later client's connect would
// then wait for good.
void fillBacklog(const char* path, std::vector<int>& held) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  for (int i = 0; i < 64; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return;
    }
    held.push_back(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  mode = argv[2];
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int listener = listenOn(argv[1], mode == "never-accepts" ? 0 : 16);
  if (listener < 0) return 1;
  std::vector<int> held;
  if (mode == "never-accepts") fillBacklog(argv[1], held);
  std::puts("ready");
  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> fds;
    if (mode != "never-accepts") fds.push_back({listener, POLLIN, 0});
    for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    std::size_t first = 0;
    if (mode != "never-accepts") {
      first = 1;
      if (fds[0].revents & POLLIN) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) clients.push_back({fd, "", false});
      }
    }
    for (std::size_t i = first; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Client& c = clients[i - first];
      if (!serve(c)) {
        close(c.fd);
        c.fd = -1;
      }
    }
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
  }
}
