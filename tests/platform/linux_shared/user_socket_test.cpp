// Connecting to a compositor's socket: only a live one served by our own user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/linux_shared/user_socket.h"

namespace {

using platform::linux_desktop::connectUserSocket;

class UserSocket : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/user-socket-test.XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    unlink((dir + "/sock").c_str());
    rmdir(dir.c_str());
  }
  // A listening socket at dir/sock, served (if at all) by nobody.
  int listenAt(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  std::string dir;
  pid_t child = -1;
};

TEST_F(UserSocket, ConnectsOnlyToALiveSocketOfOurOwn) {
  const std::string path = dir + "/sock";
  EXPECT_EQ(connectUserSocket(path.c_str()), -1) << "nothing there";
  EXPECT_EQ(connectUserSocket(nullptr), -1);
  EXPECT_EQ(connectUserSocket(""), -1);
  EXPECT_EQ(connectUserSocket((dir + "/" + std::string(200, 's')).c_str()), -1) << "too long";

  int listener = listenAt(path);
  ASSERT_GE(listener, 0);
  int fd = connectUserSocket(path.c_str());
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  close(listener);
  EXPECT_EQ(connectUserSocket(path.c_str()), -1) << "a socket nobody listens on";
}

TEST_F(UserSocket, RefusesASocketOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const std::string path = dir + "/sock";
  chmod(dir.c_str(), 0777);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    int listener = listenAt(path);
    chmod(path.c_str(), 0777);
    (void)!write(ready[1], listener >= 0 ? "y" : "n", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  ASSERT_EQ(answer, 'y');
  EXPECT_EQ(connectUserSocket(path.c_str()), -1);
}

}  // namespace
