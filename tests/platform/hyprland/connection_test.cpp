// The socket client against scripted servers: the reply read to the peer's close, oversize and
// stuck servers bounded, and the socket's path trusted only when every step of it is our own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/hyprland/connection.h"
#include "platform/posix/deadline.h"

namespace {

namespace hyprland = platform::hyprland;
using namespace std::chrono_literals;

struct Script {
  std::string reply;
  std::chrono::milliseconds pause{0};
  bool closeAfter = true;
  bool readRequest = true;
};

struct Exchange {
  std::optional<std::string> result;
  std::string request;
  std::chrono::milliseconds took{};
  bool clientClosed = false;
};

Exchange runAgainst(const Script& script, std::chrono::milliseconds deadline = 2000ms) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
  Exchange out;
  std::thread server([&] {
    char buffer[64];
    if (script.readRequest) {
      for (int tries = 0; tries < 2000 && out.request.size() < 14; ++tries) {
        ssize_t n = recv(fds[1], buffer, sizeof buffer, 0);
        if (n > 0) out.request.append(buffer, static_cast<std::size_t>(n));
        else std::this_thread::sleep_for(1ms);
      }
    }
    std::this_thread::sleep_for(script.pause);
    std::size_t sent = 0;
    while (sent < script.reply.size()) {
      ssize_t n = send(fds[1], script.reply.data() + sent, script.reply.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<std::size_t>(n);
      else if (n < 0 && errno == EAGAIN) std::this_thread::sleep_for(1ms);
      else break;
    }
    if (script.closeAfter) shutdown(fds[1], SHUT_RDWR);
  });
  auto before = std::chrono::steady_clock::now();
  out.result = hyprland::request(fds[0], "j/activewindow", platform::posix::Deadline::in(deadline));
  out.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                    before);
  out.clientClosed = fcntl(fds[0], F_GETFD) == -1;
  server.join();
  close(fds[1]);
  return out;
}

TEST(HyprlandSocket, SendsTheRequestAndReadsToTheClose) {
  Exchange e = runAgainst({"{\"address\":\"0x1\"}"});
  EXPECT_EQ(e.request, "j/activewindow");
  EXPECT_EQ(e.result, "{\"address\":\"0x1\"}");
  EXPECT_TRUE(e.clientClosed) << "one request per connection";

  const std::string big(3u << 20, 'x');  // many socket buffers
  EXPECT_EQ(runAgainst({big}).result, big);
  EXPECT_EQ(runAgainst({""}).result, "") << "an empty reply is a reply";
}

TEST(HyprlandSocket, RefusesAReplyOverTheCap) {
  EXPECT_FALSE(runAgainst({std::string(hyprland::kMaxReplyBytes + 1, 'x')}).result);
}

TEST(HyprlandSocket, GivesUpAtTheDeadline) {
  const std::pair<const char*, Script> cases[] = {
      {"never answers", {"", 0ms, false}},
      {"stops inside the reply", {"{\"addr", 0ms, false}},
      {"answers too late", {"{}", 1500ms, true}},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    Exchange e = runAgainst(script, 300ms);
    EXPECT_FALSE(e.result);
    EXPECT_GE(e.took, 250ms);
    EXPECT_LT(e.took, 1200ms) << "the deadline bounds the whole request";
    EXPECT_TRUE(e.clientClosed);
  }
  EXPECT_FALSE(hyprland::request(-1, "j/clients", platform::posix::Deadline::in(1s)));
}

TEST(HyprlandSocket, PathFromTheSignature) {
  EXPECT_EQ(hyprland::socketPath("/run/user/1000", "abc_1700000000_123"),
            "/run/user/1000/hypr/abc_1700000000_123/.socket.sock");
  const std::pair<const char*, const char*> refused[] = {
      {nullptr, "abc"}, {"/run/user/1000", nullptr}, {"relative/dir", "abc"}, {"", "abc"},
      {"/run/user/1000", ""}, {"/run/user/1000", ".."}, {"/run/user/1000", "."},
      {"/run/user/1000", "../../tmp/x"}, {"/run/user/1000", "a/b"},
  };
  for (const auto& [dir, signature] : refused) {
    SCOPED_TRACE(std::string(dir ? dir : "(null)") + " " + (signature ? signature : "(null)"));
    EXPECT_FALSE(hyprland::socketPath(dir, signature));
  }
}

// A runtime directory with hypr/<signature>/.socket.sock listening in it.
class HyprlandSocketPath : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hypr-ipc-test.XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    runtime = pattern;
    std::filesystem::create_directories(runtime + "/hypr/sig");
    path = *hyprland::socketPath(runtime.c_str(), "sig");
  }
  void TearDown() override {
    if (listener >= 0) close(listener);
    std::filesystem::remove_all(runtime);
  }
  int listenAt(const std::string& at) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  std::string runtime, path;
  int listener = -1;
};

TEST_F(HyprlandSocketPath, TrustsOnlyAPathOfOurOwn) {
  EXPECT_FALSE(hyprland::isOwnSocketPath(runtime, path)) << "no socket yet";
  listener = listenAt(path);
  ASSERT_GE(listener, 0);
  EXPECT_TRUE(hyprland::isOwnSocketPath(runtime, path));
  EXPECT_FALSE(hyprland::isOwnSocketPath(runtime.substr(0, runtime.size() - 1), path))
      << "a prefix that is no directory of the path";
  EXPECT_FALSE(hyprland::isOwnSocketPath("/elsewhere", path));

  // A link where a directory should be: not followed.
  std::filesystem::rename(runtime + "/hypr", runtime + "/real");
  std::filesystem::create_directory_symlink(runtime + "/real", runtime + "/hypr");
  EXPECT_FALSE(hyprland::isOwnSocketPath(runtime, path));
  std::filesystem::remove(runtime + "/hypr");
  std::filesystem::rename(runtime + "/real", runtime + "/hypr");

  // A plain file where the socket should be.
  close(listener);
  listener = -1;
  std::filesystem::remove(path);
  { std::FILE* f = std::fopen(path.c_str(), "w"); ASSERT_TRUE(f); std::fclose(f); }
  EXPECT_FALSE(hyprland::isOwnSocketPath(runtime, path));
}

// A listener of another user in our own path: tests/platform/linux_shared/user_socket_test.cpp.
TEST_F(HyprlandSocketPath, RefusesWhatAnotherUserOwns) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
  listener = listenAt(path);
  ASSERT_GE(listener, 0);
  for (const std::string& step : {runtime, runtime + "/hypr", runtime + "/hypr/sig", path}) {
    SCOPED_TRACE(step);
    ASSERT_EQ(lchown(step.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(hyprland::isOwnSocketPath(runtime, path));
    ASSERT_EQ(lchown(step.c_str(), 0, 0), 0);
  }
  EXPECT_TRUE(hyprland::isOwnSocketPath(runtime, path));
}

}  // namespace
