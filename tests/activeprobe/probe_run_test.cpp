// The probe's whole run over the fake desktop: what it asks, in which order, and the one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activeprobe/probe_run.h"
#include "platform/fake/fake_platform.h"

using platform::Value;

namespace {

Value::Dict window(std::int32_t owner) {
  return {{platform::kWindowOwnerPid, owner},
          {platform::kWindowLayer, 0},
          {platform::kWindowBounds,
           Value::Dict{{platform::kBoundsWidth, 800}, {platform::kBoundsHeight, 600}}}};
}

class ProbeRun : public testing::Test {
 protected:
  void SetUp() override { fake::reset(); }

  // Runs the probe and returns exactly what it wrote to standard output.
  static std::string run() {
    testing::internal::CaptureStdout();
    int status = runProbe();
    std::fflush(stdout);
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    return text;
  }

  static std::vector<std::string>& calls() { return fake::desktop().calls; }
};

TEST_F(ProbeRun, NoFrontmostApplication) {
  fake::desktop().windowList = Value(Value::List{window(1)});
  EXPECT_EQ(run(), "{\"path\":\"\",\"shown\":false}\n");
  EXPECT_EQ(calls(), std::vector<std::string>{"frontmostApplication"});
  EXPECT_EQ(pid, -1);
  EXPECT_FALSE(shown);
}

TEST_F(ProbeRun, AsksInOrderAndReportsPathAndShown) {
  auto& d = fake::desktop();
  d.hasFrontmost = true;
  d.pid = 77;
  d.bundlePath = "/Applications/Example.app";
  d.windowList = Value(Value::List{window(5), window(77)});
  EXPECT_EQ(run(), "{\"path\":\"\\/Applications\\/Example.app\",\"shown\":true}\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{"frontmostApplication", "processIdentifier",
                                               "copyOnScreenWindowList", "bundlePath"}));
  EXPECT_EQ(pid, 77);
  EXPECT_TRUE(shown);
}

TEST_F(ProbeRun, NoWindowListForAPidOfZeroOrLess) {
  for (std::int32_t badPid : {0, -1, -2147483647 - 1}) {
    fake::reset();
    auto& d = fake::desktop();
    d.hasFrontmost = true;
    d.pid = badPid;
    d.bundlePath = "/opt/app";
    d.windowList = Value(Value::List{window(badPid)});
    EXPECT_EQ(run(), "{\"path\":\"\\/opt\\/app\",\"shown\":false}\n") << badPid;
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "copyOnScreenWindowList"), 0) << badPid;
  }
}

TEST_F(ProbeRun, NoBundleGivesAnEmptyPathButStillTestsWindows) {
  auto& d = fake::desktop();
  d.hasFrontmost = true;
  d.pid = 9;
  d.windowList = Value(Value::List{window(9)});
  EXPECT_EQ(run(), "{\"path\":\"\",\"shown\":true}\n");
}

TEST_F(ProbeRun, PathIsWrittenEscapedOrNotAtAll) {
  struct Case {
    std::string path, line;
  } cases[] = {
      {"/opt/My \"App\"\\x", R"({"path":"\/opt\/My \"App\"\\x","shown":false})"},
      {"/opt/new\nline", R"({"path":"\/opt\/new\nline","shown":false})"},
      {"/opt/caf\xc3\xa9", "{\"path\":\"\\/opt\\/caf\xc3\xa9\",\"shown\":false}"},
      // Bytes that are not UTF-8 cannot make a valid line: nothing is written.
      {"/opt/bad\xff", ""},
  };
  for (auto& c : cases) {
    fake::reset();
    auto& d = fake::desktop();
    d.hasFrontmost = true;
    d.pid = 3;
    d.bundlePath = c.path;
    std::string expected = c.line.empty() ? "" : c.line + "\n";
    EXPECT_EQ(run(), expected) << c.path;
  }
}

}  // namespace
