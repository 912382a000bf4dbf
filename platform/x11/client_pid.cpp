// Resolving window owners to processes, batched so that many windows still cost one round trip.
#include "client_pid.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <string>

#include "await_reply.h"

namespace platform::x11 {

namespace {

std::optional<std::int32_t> validPid(std::uint32_t value) {
  if (value == 0 || value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

const std::string& localHostName() {
  static const std::string name = [] {
    char buf[HOST_NAME_MAX + 1] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return std::string();
    return std::string(buf);
  }();
  return name;
}

// Some clients count the terminating NUL into WM_CLIENT_MACHINE.
bool namesThisHost(std::string_view machine) {
  if (!machine.empty() && machine.back() == '\0') machine.remove_suffix(1);
  const std::string& host = localHostName();
  return !host.empty() && machine == host;
}

}  // namespace

ServerPidRequest requestServerPids(const ProbeSession& session,
                                   std::span<const xcb_window_t> windows) {
  if (!session.hasXRes || windows.empty()) return {};
  std::vector<std::uint32_t> clients;
  clients.reserve(windows.size());
  for (xcb_window_t w : windows) clients.push_back(clientOf(session, w));
  std::sort(clients.begin(), clients.end());
  clients.erase(std::unique(clients.begin(), clients.end()), clients.end());
  std::vector<xcb_res_client_id_spec_t> specs;
  for (std::uint32_t client : clients) {
    // Client 0 is the server itself, and the "all clients" wildcard besides.
    if (client != 0) specs.push_back({client, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
  }
  if (specs.empty()) return {};
  return {xcb_res_query_client_ids(session.connection.conn,
                                   static_cast<std::uint32_t>(specs.size()), specs.data())};
}

ServerPidRequest requestServerPidsOfAllClients(const ProbeSession& session) {
  if (!session.hasXRes) return {};
  // Client 0 stands for every client here.
  xcb_res_client_id_spec_t every{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  return {xcb_res_query_client_ids(session.connection.conn, 1, &every)};
}

ServerPids awaitServerPids(const ProbeSession& session, ServerPidRequest request) {
  ServerPids pids;
  auto reply = awaitReply(xcb_res_query_client_ids_reply, session.connection.conn, request.cookie);
  if (!reply) return pids;
  const char* end = reinterpret_cast<const char*>(reply.get()) + sizeof(*reply.get()) +
                    trailingBytes(reply.get());
  for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
       xcb_res_client_id_value_next(&it)) {
    const xcb_res_client_id_value_t* id = it.data;
    // The entries' own lengths are the server's word; none may reach past the reply.
    const char* at = reinterpret_cast<const char*>(id);
    if (at > end || static_cast<std::size_t>(end - at) < sizeof(*id) ||
        static_cast<std::size_t>(end - at) - sizeof(*id) < id->length)
      break;
    if (!(id->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
    if (xcb_res_client_id_value_value_length(id) != 1) continue;
    // Client 0 is the server, which owns no application's window.
    std::uint32_t client = clientOf(session, id->spec.client);
    if (client == 0) continue;
    if (auto pid = validPid(*xcb_res_client_id_value_value(id))) pids[client] = *pid;
  }
  return pids;
}

std::optional<std::int32_t> serverPidOf(const ProbeSession& session, const ServerPids& pids,
                                        xcb_window_t window) {
  auto it = pids.find(clientOf(session, window));
  if (it == pids.end()) return std::nullopt;
  return it->second;
}

WmPidRequest requestWmPids(ProbeSession& session, std::span<const xcb_window_t> windows) {
  WmPidRequest request;
  if (windows.empty()) return request;
  xcb_connection_t* conn = session.connection.conn;
  if (!session.wmPidAtoms) session.wmPidAtoms = internWmPidAtoms(conn);
  for (xcb_window_t w : windows) {
    request.pids.push_back(
        requestProperty(conn, w, session.wmPidAtoms->wmPid, XCB_ATOM_CARDINAL, 1));
    // A host name is short; 64 units is 256 bytes.
    request.machines.push_back(
        requestProperty(conn, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY, 64));
  }
  return request;
}

std::vector<std::optional<std::int32_t>> awaitWmPids(const ProbeSession& session,
                                                     const WmPidRequest& request) {
  std::vector<std::optional<std::int32_t>> answers;
  xcb_connection_t* conn = session.connection.conn;
  for (std::size_t i = 0; i < request.pids.size(); ++i) {
    PropertyReply pid = awaitProperty(conn, request.pids[i]);
    PropertyReply machine = awaitProperty(conn, request.machines[i]);
    std::optional<std::int32_t> answer;
    auto name = read8(machine.get(), XCB_ATOM_STRING);
    if (!name && session.wmPidAtoms) name = read8(machine.get(), session.wmPidAtoms->utf8String);
    // A name cut short by the request's limit is not this host's.
    if (name && machine->bytes_after == 0 && namesThisHost(*name)) {
      if (auto value = readFirst32(pid.get(), XCB_ATOM_CARDINAL)) answer = validPid(*value);
    }
    answers.push_back(answer);
  }
  return answers;
}

}  // namespace platform::x11
