// The built activeprobe in a Hyprland session that a scripted request socket plays: the choice
// of Hyprland, the line it prints, and the quiet answer when the socket lies, stalls or is not
// ours. There is no X display here, so an Xwayland window's owner is never vouched for.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "client_json.h"
#include "tests/support/child_process.h"
#include "tests/support/report_json.h"

namespace {

using namespace std::chrono_literals;
using hyprlandtest::clientFields;
using hyprlandtest::object;
using hyprlandtest::with;

// Answers each request from the table (a request not in it, or "stall", is never answered) until
// stopped; one request per connection, as Hyprland does.
class ScriptedHyprland {
 public:
  ScriptedHyprland(std::string path, std::map<std::string, std::string> replies)
      : path_(std::move(path)), replies_(std::move(replies)) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 16), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedHyprland() {
    stop_ = true;
    thread_.join();
    close(listener_);
    unlink(path_.c_str());
  }

 private:
  void serve() {
    std::vector<int> held;
    while (!stop_) {
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        std::this_thread::sleep_for(2ms);
        continue;
      }
      char buffer[256];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      auto it = n > 0 ? replies_.find(std::string(buffer, static_cast<std::size_t>(n))) : replies_.end();
      if (it == replies_.end() || it->second == "stall") {
        held.push_back(fd);
        continue;
      }
      (void)!send(fd, it->second.data(), it->second.size(), MSG_NOSIGNAL);
      close(fd);
    }
    for (int fd : held) close(fd);
  }
  std::string path_;
  std::map<std::string, std::string> replies_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class ProbeOnHyprland : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hypr-probe-test.XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    runtime = pattern;
    std::filesystem::create_directories(runtime + "/hypr/sig");
    socketPath = runtime + "/hypr/sig/.socket.sock";
  }
  void TearDown() override { std::filesystem::remove_all(runtime); }

  testsupport::ChildResult probe(const std::string& signature = "sig") {
    testsupport::ChildOptions options;
    options.env = {{"XDG_RUNTIME_DIR", runtime},
                   {"HYPRLAND_INSTANCE_SIGNATURE", signature},
                   {"WAYLAND_DISPLAY", "wayland-1"}};
    options.replaceEnvironment = true;
    return testsupport::runChild(testsupport::toolPath("activeprobe"), options);
  }

  std::string runtime, socketPath;
};

const std::string kNothing = testsupport::reportLineFor("", false);

std::string ours(bool shown) {
  return testsupport::reportLineFor(std::filesystem::read_symlink("/proc/self/exe").string(), shown);
}

std::string monitors(int active = 1, int special = 0) {
  return "[" + hyprlandtest::monitor(active, special) + "]";
}

TEST_F(ProbeOnHyprland, PrintsTheActiveProcessAndWhetherItShowsAWindow) {
  const int self = getpid();
  const std::string front = object(clientFields("0xa", self));
  const std::string small = object(with(clientFields("0xa", self), "size", "[40,40]"));
  const std::string bigSibling = object(clientFields("0xb", self));
  const std::string otherApp = object(clientFields("0xc", 1));
  const std::string xwaylandFront = object(with(clientFields("0xa", self), "xwayland", "true"));
  const std::string front057 = object(with(clientFields("0xa", self), "workspace",
                                           hyprlandtest::workspaceByAddress("special:special",
                                                                            "special")));
  struct Case {
    const char* name;
    std::string active, clients, monitors, line;
  };
  const Case cases[] = {
      {"a native window in front", front, "[" + front + "," + otherApp + "]", monitors(), ours(true)},
      {"a small focused window with a big sibling", small, "[" + small + "," + bigSibling + "]",
       monitors(), ours(true)},
      {"only a small window", small, "[" + small + "]", monitors(), ours(false)},
      {"pinned only", object(with(clientFields("0xa", self), "pinned", "true")),
       "[" + object(with(clientFields("0xa", self), "pinned", "true")) + "]", monitors(), ours(false)},
      {"the special workspace shown", front,
       "[" + object(clientFields("0xa", self, -98)) + "]", monitors(1, -98), ours(true)},
      {"an empty workspace", "{}", "[" + otherApp + "]", monitors(2), kNothing},
      {"0.57: the special workspace shown, workspaces by address", front057,
       "[" + front057 + "]",
       "[" + hyprlandtest::monitorByAddress("1", "special:special") + "]", ours(true)},
      {"0.57: the special workspace hidden again", front057, "[" + front057 + "]",
       "[" + hyprlandtest::monitorByAddress("1") + "]", kNothing},
      {"the active window closed since", front, "[" + otherApp + "]", monitors(), kNothing},
      {"an Xwayland window claiming our pid, no X server to vouch for it", xwaylandFront,
       "[" + xwaylandFront + "]", monitors(), kNothing},
      {"malformed clients", front, "[" + front + ",", monitors(), kNothing},
      {"a stuck client list", front, "stall", monitors(), kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHyprland server(socketPath, {{"j/activewindow", c.active},
                                         {"j/clients", c.clients},
                                         {"j/monitors", c.monitors}});
    auto before = std::chrono::steady_clock::now();
    testsupport::ChildResult r = probe();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1000ms);
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
  }
}

TEST_F(ProbeOnHyprland, ASocketNotOursOrNotThereIsNotAsked) {
  const int self = getpid();
  const std::string front = object(clientFields("0xa", self));
  ScriptedHyprland server(socketPath,
                          {{"j/activewindow", front}, {"j/clients", "[" + front + "]"}, {"j/monitors", monitors()}});
  EXPECT_EQ(probe().out, ours(true)) << "the trusted case, for contrast";
  EXPECT_EQ(probe("stale").out, kNothing) << "a signature whose socket is gone";
  EXPECT_EQ(probe("../sig").out, kNothing);
  if (geteuid() == 0) {
    ASSERT_EQ(lchown((runtime + "/hypr/sig").c_str(), 65534, 65534), 0);
    EXPECT_EQ(probe().out, kNothing) << "a directory another user owns";
  }
}

}  // namespace
