// sightcheck in a Wayland session whose bus never accepts or never answers: the bus is named as
// unreachable, within the bound, quietly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/support/child_process.h"

namespace {

using namespace std::chrono_literals;

TEST(SightcheckOnABrokenBus, NamesTheBusWithinTheBound) {
  for (const char* mode : {"never-accepts", "never-answers"}) {
    SCOPED_TRACE(mode);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("sightcheck-bus." + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    testsupport::ChildOptions busOptions;
    busOptions.args = {(dir / "bus").string(), mode};
    testsupport::RunningChild bus =
        testsupport::startChild(testsupport::toolPath("scripted_bus"), busOptions);
    std::string ready;
    ASSERT_TRUE(testsupport::readLine(bus, 5s, &ready));
    ASSERT_EQ(ready, "ready");

    testsupport::ChildOptions options;
    options.env = {{"WAYLAND_DISPLAY", "wayland-test"},
                   {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "bus").string()},
                   {"XDG_RUNTIME_DIR", dir.string()},
                   {"HOME", dir.string()},
                   {"XDG_DATA_DIRS", dir.string()}};
    options.replaceEnvironment = true;
    options.timeout = 3s;
    const auto began = std::chrono::steady_clock::now();
    testsupport::ChildResult r = testsupport::runChild(testsupport::toolPath("sightcheck"), options);
    const auto took = std::chrono::steady_clock::now() - began;
    testsupport::killChild(bus);
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(r.timedOut);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "{\"desktop\":\"x11\",\"platform\":\"linux\",\"probe\":\"none\",\"reasons\":["
              "\"session-bus-unreachable\",\"xwayland-unreachable\"],\"sentry\":\"none\","
              "\"session\":\"wayland\"}\n");
  }
}

}  // namespace
