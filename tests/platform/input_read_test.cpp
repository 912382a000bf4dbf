// The macOS backend's standard-input read: only the input's end or a broken input ends it.
#include "platform/input_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Step {
  ssize_t result;
  int error;  // errno when result is -1
};

struct Case {
  const char* name;
  std::vector<Step> reads;
  std::vector<bool> waits;  // what each wait for readability answers, in turn
  std::size_t count;
  std::size_t readsMade;
  std::size_t waitsMade;
};

TEST(ReadAvailable, OnlyTheEndOrABrokenInputReadsAsEnded) {
  const Case cases[] = {
      {"bytes", {{5, 0}}, {}, 5, 1, 0},
      {"end", {{0, 0}}, {}, 0, 1, 0},
      {"interrupted, then bytes", {{-1, EINTR}, {-1, EINTR}, {3, 0}}, {}, 3, 3, 0},
      {"nothing yet, then bytes", {{-1, EAGAIN}, {4, 0}}, {true}, 4, 2, 1},
      {"would block, then bytes", {{-1, EWOULDBLOCK}, {2, 0}}, {true}, 2, 2, 1},
      {"nothing yet twice, interrupted, then end",
       {{-1, EAGAIN}, {-1, EINTR}, {-1, EAGAIN}, {0, 0}},
       {true, true},
       0,
       4,
       2},
      {"nothing yet and no way to wait", {{-1, EAGAIN}, {9, 0}}, {false}, 0, 1, 1},
      {"input error", {{-1, EIO}, {9, 0}}, {}, 0, 1, 0},
      {"descriptor gone", {{-1, EBADF}, {9, 0}}, {}, 0, 1, 0},
      {"a directory", {{-1, EISDIR}, {9, 0}}, {}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    std::size_t reads = 0, waits = 0;
    std::array<std::byte, 16> buffer{};
    std::size_t count = platform::readAvailable(
        buffer,
        [&](std::span<std::byte> into) -> ssize_t {
          EXPECT_EQ(into.size(), buffer.size()) << c.name;
          if (reads >= c.reads.size()) {
            ADD_FAILURE() << c.name << ": read again after the last step";
            return 0;
          }
          Step step = c.reads[reads++];
          errno = step.error;
          return step.result;
        },
        [&] {
          if (waits >= c.waits.size()) {
            ADD_FAILURE() << c.name << ": waited more often than expected";
            return false;
          }
          return static_cast<bool>(c.waits[waits++]);
        });
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(reads, c.readsMade) << c.name;
    EXPECT_EQ(waits, c.waitsMade) << c.name;
  }
}

std::string asText(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(ReadAvailable, ReadsAPipeUntilItsWriterCloses) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "hello", 5), 5);
  std::array<std::byte, 3> small{};
  ASSERT_EQ(platform::readAvailable(ends[0], small), 3u);
  EXPECT_EQ(asText(small), "hel");
  ASSERT_EQ(platform::readAvailable(ends[0], small), 2u);
  EXPECT_EQ(asText(std::span(small).first(2)), "lo");
  close(ends[1]);
  EXPECT_EQ(platform::readAvailable(ends[0], small), 0u);
  close(ends[0]);
}

TEST(ReadAvailable, WaitsOnANonBlockingInputWithNothingYet) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(write(ends[1], "late", 4), 4);
  });
  std::array<std::byte, 16> buffer{};
  std::size_t count = platform::readAvailable(ends[0], buffer);
  writer.join();
  EXPECT_EQ(asText(std::span(buffer).first(count)), "late");
  close(ends[1]);
  EXPECT_EQ(platform::readAvailable(ends[0], buffer), 0u);
  close(ends[0]);
}

}  // namespace
