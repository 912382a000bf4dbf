// The frontmost application started from paths full of awkward bytes: the line decodes to exactly
// that path, or, when the path is not UTF-8, there is no line at all; never a broken one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "stress_support.h"
#include "tests/support/report_json.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct PathCase {
  const char* name;
  std::string relative;  // under the case's own directory; may hold "/" for deeper levels
  bool utf8;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

std::string longNestedPath() {
  std::string path;
  for (int level = 0; level < 6; ++level) path += std::string(180, 'a' + level) + " \"\\/";
  return path + "app";
}

const PathCase kCases[] = {
    {"plain", "app", true},
    {"quotes", "say \"hi\" 'there'", true},
    {"backslashes", "back\\slash\\\\twice\\", true},
    {"spaces", " lead  and trail ", true},
    {"newline", "new\nline\n", true},
    {"tab_and_return", "tab\there\rreturn", true},
    {"low_controls", "ctl\x01\x02\x1b\x1f end", true},
    {"delete_char", "del\x7f", true},
    {"non_ascii", "Gr\xc3\xb6\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", true},
    {"line_separators", "u2028\xe2\x80\xa8u2029\xe2\x80\xa9", true},
    {"json_lookalike", "{\"path\":\"x\",\"shown\":true}\\u0000", true},
    {"every_kind_in_a_directory", "d\"i\\r \n\t\x01\xc3\xa9/app", true},
    {"long_nested", longNestedPath(), true},
    {"invalid_lone_byte", "bad\xff", false},
    {"invalid_continuation", "cont\x80x", false},
    {"invalid_overlong_solidus", "over\xc0\xaflong", false},
    {"invalid_surrogate", "sur\xed\xa0\x80", false},
    {"invalid_past_max", "max\xf4\x90\x80\x80", false},
    {"invalid_truncated", "cut\xe6\x97", false},
    {"invalid_in_directory", "dir\xfe/app", false},
};

class Paths : public testing::TestWithParam<PathCase> {
 protected:
  static void SetUpTestSuite() {
    server = testsupport::startXvfb();
    root = fs::canonical(testsupport::toolPath("")) / ("stress-paths-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  static void TearDownTestSuite() {
    testsupport::stopXvfb(server);
    fs::remove_all(root);
  }

  static testsupport::XvfbServer server;
  static fs::path root;
};

testsupport::XvfbServer Paths::server;
fs::path Paths::root;

// A hard link keeps the test cheap; a copy serves where links cannot be made.
bool placeClient(const fs::path& at) {
  std::error_code ec;
  fs::create_directories(at.parent_path(), ec);
  fs::path client = testsupport::toolPath("stress_desktop_client");
  fs::create_hard_link(client, at, ec);
  if (!ec) return true;
  ec.clear();
  fs::copy_file(client, at, ec);
  return !ec;
}

TEST_P(Paths, LineDecodesToExactlyThePath) {
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  const PathCase& c = GetParam();
  fs::path caseDir = root / c.name;
  fs::path program = caseDir / c.relative;
  ASSERT_TRUE(placeClient(program)) << program;

  const std::map<std::string, std::string> env{{"DISPLAY", server.display}};
  testsupport::RunningChild client =
      testsupport::startChild(program.string(), stress::asHost(env, {"steady"}));
  std::string ready;
  ASSERT_TRUE(testsupport::readLine(client, 10s, &ready)) << "the client did not start";

  testsupport::ChildResult o =
      testsupport::runChild(testsupport::toolPath("activeprobe"), stress::asHost(env));
  testsupport::ChildResult clientEnd = testsupport::finishChild(client, 10s);
  fs::remove_all(caseDir);

  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.err, "");
  if (c.utf8) {
    std::string why;
    auto report = testsupport::decodeReportOutput(o.out, &why);
    ASSERT_TRUE(report) << why << ": " << o.out;
    EXPECT_EQ(report->path, program.string());
    EXPECT_TRUE(report->shown);
  } else {
    EXPECT_EQ(o.out, "") << "a path that is not UTF-8 must give no line";
  }
  EXPECT_EQ(clientEnd.exitStatus, 0) << clientEnd.err;
  stress::reportFigures(std::string("path_") + c.name,
                        {{"runs", 1},
                         {"stdout_bytes", static_cast<long long>(o.out.size())},
                         {"stderr_bytes", static_cast<long long>(o.err.size())},
                         {"path_bytes", static_cast<long long>(program.string().size())}});
}

INSTANTIATE_TEST_SUITE_P(Awkward, Paths, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PathCase>& i) { return i.param.name; });

}  // namespace
