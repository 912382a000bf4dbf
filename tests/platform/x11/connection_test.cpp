// The probe's connection on its own thread: bounded by the deadline even when the server never
// sends its setup or stops reading, and leaving the process's alarm signal, its mask and its
// timer as it found them.
#include "platform/x11/connection.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/x11/reply_deadline.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace x11 = platform::x11;

constexpr std::int64_t kDeadlineNs = 300'000'000;

extern "C" void hostAlarmHandler(int) {}

struct AlarmSetting {
  const char* name;
  void (*handler)(int);
  bool blocked;
};

void PrintTo(const AlarmSetting& s, std::ostream* os) { *os << s.name; }

struct AlarmState {
  void (*handler)(int) = nullptr;
  bool blocked = false;
  itimerval timer{};
};

AlarmState alarmState() {
  AlarmState state;
  struct sigaction action {};
  sigaction(SIGALRM, nullptr, &action);
  state.handler = action.sa_handler;
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  state.blocked = sigismember(&mask, SIGALRM) == 1;
  getitimer(ITIMER_REAL, &state.timer);
  return state;
}

// The lowest free descriptor: one more left open after a connection closed would move it.
int lowestFreeDescriptor() {
  int fd = dup(0);
  close(fd);
  return fd;
}

class ConnectionCases : public testing::TestWithParam<AlarmSetting> {
 protected:
  void SetUp() override {
    server = testsupport::startXvfb();
    ASSERT_FALSE(server.display.empty());
    setenv("DISPLAY", server.display.c_str(), 1);
    struct sigaction action {};
    action.sa_handler = GetParam().handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &saved);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(GetParam().blocked ? SIG_BLOCK : SIG_UNBLOCK, &alarmOnly, &savedMask);
  }
  void TearDown() override {
    if (stopped) kill(server.pid, SIGCONT);
    testsupport::stopXvfb(server);
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    sigaction(SIGALRM, &saved, nullptr);
  }

  void expectAlarmUntouched() {
    AlarmState after = alarmState();
    EXPECT_EQ(after.handler, GetParam().handler);
    EXPECT_EQ(after.blocked, GetParam().blocked);
    EXPECT_EQ(after.timer.it_value.tv_sec, 0);
    EXPECT_EQ(after.timer.it_value.tv_usec, 0);
    EXPECT_EQ(after.timer.it_interval.tv_usec, 0);
  }

  testsupport::XvfbServer server;
  bool stopped = false;
  struct sigaction saved {};
  sigset_t savedMask{};
};

TEST_P(ConnectionCases, LiveServerConnects) {
  int freeBefore = lowestFreeDescriptor();
  x11::Connection c = x11::connectQuietly(x11::monotonicNowNs() + kDeadlineNs);
  ASSERT_TRUE(c.conn);
  EXPECT_TRUE(x11::isAlive(c));
  x11::setWaitDeadline(x11::Deadline{x11::monotonicNowNs() + kDeadlineNs});
  EXPECT_TRUE(x11::roundTrip(c.conn));
  expectAlarmUntouched();
  x11::disconnect(c);
  EXPECT_EQ(lowestFreeDescriptor(), freeBefore);
}

TEST_P(ConnectionCases, StoppedServerIsGivenUpAtTheDeadline) {
  int freeBefore = lowestFreeDescriptor();
  ASSERT_EQ(kill(server.pid, SIGSTOP), 0);
  stopped = true;
  x11::Connection c = x11::connectQuietly(x11::monotonicNowNs() + kDeadlineNs);
  EXPECT_FALSE(c.conn);
  expectAlarmUntouched();
  EXPECT_EQ(lowestFreeDescriptor(), freeBefore);  // the cut socket was closed
}

// libxcb writes a full buffer with no timeout; a server stopped mid-run reads none of it. Under the
// cut the write fails at the deadline and the connection reads as dead, instead of the process
// hanging.
TEST_P(ConnectionCases, WriteToAStoppedServerFailsAtTheDeadline) {
  x11::Connection c = x11::connectQuietly(x11::monotonicNowNs() + kDeadlineNs);
  ASSERT_TRUE(c.conn);
  ASSERT_EQ(kill(server.pid, SIGSTOP), 0);
  stopped = true;
  {
    x11::SocketCutAtDeadline cut(c, x11::Deadline{x11::monotonicNowNs() + kDeadlineNs});
    // Far more than the socket and libxcb's buffer hold: the writes block until the cut.
    constexpr int kRequests = 4'000'000;
    for (int i = 0; i < kRequests && !xcb_connection_has_error(c.conn); ++i)
      xcb_get_input_focus(c.conn);
  }
  EXPECT_TRUE(xcb_connection_has_error(c.conn));
  EXPECT_FALSE(x11::isAlive(c));
  expectAlarmUntouched();
  x11::disconnect(c);
}

INSTANTIATE_TEST_SUITE_P(HostSettings, ConnectionCases,
                         testing::Values(AlarmSetting{"default", SIG_DFL, false},
                                         AlarmSetting{"ignored_and_blocked", SIG_IGN, true},
                                         AlarmSetting{"host_handler", hostAlarmHandler, false}),
                         [](const testing::TestParamInfo<AlarmSetting>& param) {
                           return param.param.name;
                         });

}  // namespace
