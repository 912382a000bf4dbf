// The IPC client against a scripted server on the other end of a socket: whole and split
// replies, bad framing, oversize lengths, a server that closes or never answers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/monotonic_clock.h"
#include "platform/sway/connection.h"

namespace {

namespace sway = platform::sway;

using namespace std::chrono_literals;

std::string frame(const std::string& magic, std::uint32_t length, std::uint32_t type,
                  const std::string& payload) {
  std::string out = magic;
  for (std::uint32_t v : {length, type})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out + payload;
}

std::string reply(const std::string& payload, std::uint32_t type = sway::kGetTree) {
  return frame("i3-ipc", static_cast<std::uint32_t>(payload.size()), type, payload);
}

// What the server does once it has read the request: send these pieces in turn (a pause before
// each), then close or hold the connection open until the client is done.
struct Script {
  std::vector<std::string> pieces;
  std::chrono::milliseconds pause{0};
  bool closeAfter = false;
};

struct Exchange {
  std::optional<std::string> result;
  std::string request;  // what the server read
  std::chrono::milliseconds took{};
};

Exchange runAgainst(const Script& script, std::chrono::milliseconds deadline = 2000ms) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
  Exchange out;
  std::thread server([&] {
    char buffer[14];
    std::size_t got = 0;
    while (got < sizeof buffer) {
      ssize_t n = recv(fds[1], buffer + got, sizeof buffer - got, 0);
      if (n > 0) got += static_cast<std::size_t>(n);
      else if (n == 0) break;
      else std::this_thread::sleep_for(1ms);
    }
    out.request.assign(buffer, got);
    for (const std::string& piece : script.pieces) {
      std::this_thread::sleep_for(script.pause);
      std::size_t sent = 0;
      while (sent < piece.size()) {
        ssize_t n = send(fds[1], piece.data() + sent, piece.size() - sent, MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EAGAIN) std::this_thread::sleep_for(1ms);
        else break;
      }
    }
    if (script.closeAfter) shutdown(fds[1], SHUT_RDWR);
  });
  auto before = std::chrono::steady_clock::now();
  out.result = sway::exchange(fds[0], sway::kGetTree, sway::Deadline::in(deadline));
  out.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - before);
  server.join();
  close(fds[0]);
  close(fds[1]);
  return out;
}

TEST(SwayIpcClient, SendsGetTreeAndReadsTheReply) {
  Exchange e = runAgainst({{reply("{\"id\":1}")}});
  EXPECT_EQ(e.request, frame("i3-ipc", 0, 4, ""));
  EXPECT_EQ(e.result, "{\"id\":1}");
}

TEST(SwayIpcClient, ReadsRepliesInAnyPieces) {
  const std::string payload(300000, 'x');  // larger than a socket buffer
  const std::string whole = reply(payload);
  std::vector<std::string> bytes;
  for (std::size_t i = 0; i < 20; ++i) bytes.push_back(whole.substr(i, 1));
  bytes.push_back(whole.substr(20));
  Exchange e = runAgainst({bytes, 2ms});
  ASSERT_TRUE(e.result);
  EXPECT_EQ(*e.result, payload);
  EXPECT_EQ(runAgainst({{reply("")}}).result, "") << "an empty payload is a reply";
}

struct RefusalCase {
  const char* name;
  Script script;
};

TEST(SwayIpcClient, RefusesBadFramingAndEarlyEnds) {
  const std::string longPayload(100, 'y');
  const RefusalCase cases[] = {
      {"bad magic", {{frame("i3-ipd", 2, 4, "{}")}}},
      {"a reply of another type", {{reply("{}", 3)}}},
      {"an event", {{reply("{}", 0x80000004u)}}},
      {"a length over the cap", {{frame("i3-ipc", sway::kMaxReplyBytes + 1, 4, "{}")}, {}, true}},
      {"the largest length", {{frame("i3-ipc", 0xffffffffu, 4, "{}")}, {}, true}},
      {"closed before any reply", {{}, {}, true}},
      {"closed inside the header", {{std::string("i3-ipc\x05", 7)}, {}, true}},
      {"closed inside the payload",
       {{frame("i3-ipc", 100, 4, longPayload.substr(0, 40))}, {}, true}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(runAgainst(c.script).result);
  }
}

TEST(SwayIpcClient, GivesUpAtTheDeadline) {
  const RefusalCase cases[] = {
      {"never answers", {}},
      {"stops inside the header", {{"i3-i"}}},
      {"stops inside the payload", {{frame("i3-ipc", 10, 4, "{\"a")}}},
      {"answers too late", {{reply("{}")}, 1500ms}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange e = runAgainst(c.script, 300ms);
    EXPECT_FALSE(e.result);
    EXPECT_GE(e.took, 250ms);
    EXPECT_LT(e.took, 1200ms) << "the deadline bounds the whole exchange";
  }
}

}  // namespace
