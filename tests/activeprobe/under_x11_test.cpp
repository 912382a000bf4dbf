// The built activeprobe as a host runs it: exact standard output, empty standard error, status 0,
// with no display, an unusable one, or a live desktop whose frontmost window a client owns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/x11/test_desktop.h"
#include "tests/support/report_json.h"

namespace {

using namespace x11test;
using testsupport::ChildOptions;
using testsupport::ChildResult;

const std::string kNothing = "{\"path\":\"\",\"shown\":false}\n";

ChildResult runProbe(ChildOptions options = {}) {
  return testsupport::runChild(testsupport::toolPath("activeprobe"), options);
}

std::string reportOf(const std::string& path, bool shown) {
  return testsupport::reportLineFor(path, shown);
}

// A run as every run must end: the expected output, nothing on standard error, exit 0.
void expectQuietRun(const ChildResult& run, const std::string& out) {
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);
}

// An authority file with one cookie for every display: the server then refuses anyone without it.
std::string writeAuthority() {
  std::string path = "/tmp/probe-auth-" + std::to_string(getpid());
  std::ofstream out(path, std::ios::binary);
  auto field = [&out](const std::string& bytes) {
    out.put(static_cast<char>(bytes.size() >> 8)).put(static_cast<char>(bytes.size() & 0xFF));
    out << bytes;
  };
  out.put('\xFF').put('\xFF');  // any address family
  field("");
  field("");
  field("MIT-MAGIC-COOKIE-1");
  field(std::string(16, '\x5A'));
  return path;
}

struct NoDisplayCase {
  const char* name;
  std::function<std::map<std::string, std::string>()> env;  // the whole environment
  std::vector<std::string> args;
};

TEST(ProbeProcess, WithoutAUsableDisplayReportsNothingFrontmost) {
  std::string deadDisplay = testsupport::unusedDisplay();
  std::string authority = writeAuthority();
  testsupport::XvfbOptions guardedOptions;
  guardedOptions.extraArgs = {"-auth", authority};
  testsupport::XvfbServer guarded = testsupport::startXvfb(guardedOptions);
  ASSERT_FALSE(guarded.display.empty());

  const std::vector<NoDisplayCase> cases = {
      {"display_unset",
       [] {
         return std::map<std::string, std::string>{{"HOME", "/tmp"}};
       },
       {}},
      {"dead_display",
       [&] {
         return std::map<std::string, std::string>{{"DISPLAY", deadDisplay}};
       },
       {}},
      {"not_a_display_name",
       [] {
         return std::map<std::string, std::string>{{"DISPLAY", "no such display"}};
       },
       {}},
      {"refused_connection",
       [&] {
         return std::map<std::string, std::string>{{"DISPLAY", guarded.display},
                                                   {"XAUTHORITY", "/nonexistent"}};
       },
       {}},
      {"arguments_and_environment",
       [] {
         return std::map<std::string, std::string>{{"HOME", "/tmp"},
                                                   {"LANG", "C.UTF-8"},
                                                   {"POSIXLY_CORRECT", "1"},
                                                   {"ACTIVEPROBE_DEBUG", "1"},
                                                   {"XCB_DEBUG", "1"}};
       },
       {"--help", "-v", "{\"path\":\"x\"}", "\xff"}},
  };
  for (const NoDisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChildOptions options;
    options.env = c.env();
    options.replaceEnvironment = true;
    options.args = c.args;
    ChildResult result = runProbe(options);
    expectQuietRun(result, kNothing);
  }
  testsupport::stopXvfb(guarded);
  unlink(authority.c_str());
}

class ProbeOnDesktop : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (HasFatalFailure()) return;
    becomeEwmhManager(wm.get());
  }

  // Starts program as the frontmost application's process, its one window managed and active.
  ClientProcess startFrontmost(const std::string& program, const std::string& size) {
    ClientProcess client = startClientProcess({"--size", size}, program);
    if (client.windows.size() != 1) return client;
    setWmState(wm.get(), client.windows[0], kNormalState);
    setStacking(wm.get(), {client.windows[0]});
    setActive(wm.get(), client.windows[0]);
    return client;
  }

  // A copy of the client program under a directory of this name.
  std::string copyClientInto(const std::string& dirName) {
    std::string dir = "/tmp/" + dirName + "-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    copies.push_back(dir);
    std::string program = dir + "/window client";
    std::filesystem::copy_file(clientProgram(), program);
    return program;
  }

  void TearDown() override {
    for (const auto& dir : copies) std::filesystem::remove_all(dir);
    DesktopTest::TearDown();
  }

  std::vector<std::string> copies;
};

TEST_F(ProbeOnDesktop, ReportsTheFrontmostClientsExecutableAndWindow) {
  std::string program = std::filesystem::canonical(clientProgram()).string();
  ClientProcess client = startFrontmost(program, "200x150");
  ASSERT_EQ(client.windows.size(), 1u);

  ChildResult plain = runProbe();
  expectQuietRun(plain, reportOf(program, true));

  ChildOptions noisy;
  noisy.args = {"--shown=false", "-h", ""};
  noisy.env = {{"DISPLAY", server.display},
               {"HOME", "/nonexistent"},
               {"LC_ALL", "C"},
               {"ACTIVEPROBE_PATH", "/x"}};
  noisy.replaceEnvironment = true;
  ChildResult withExtras = runProbe(noisy);
  expectQuietRun(withExtras, plain.out);
  stopClientProcess(client);
}

TEST_F(ProbeOnDesktop, SmallWindowIsNotShown) {
  std::string program = std::filesystem::canonical(clientProgram()).string();
  ClientProcess client = startFrontmost(program, "60x200");
  ASSERT_EQ(client.windows.size(), 1u);
  ChildResult result = runProbe();
  expectQuietRun(result, reportOf(program, false));
  stopClientProcess(client);
}

TEST_F(ProbeOnDesktop, OddPathIsEscapedAndNonUtf8PathPrintsNothing) {
  std::string odd = copyClientInto("probe \"quoted\" back\\slash \xC3\xA9t\xC3\xA9");
  ClientProcess client = startFrontmost(odd, "200x150");
  ASSERT_EQ(client.windows.size(), 1u);
  ChildResult result = runProbe();
  expectQuietRun(result, reportOf(odd, true));
  stopClientProcess(client);

  std::string broken = copyClientInto("probe \xFF\xFE");
  client = startFrontmost(broken, "200x150");
  ASSERT_EQ(client.windows.size(), 1u);
  result = runProbe();
  expectQuietRun(result, "");
  stopClientProcess(client);
}

}  // namespace
