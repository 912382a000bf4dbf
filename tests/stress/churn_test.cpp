// activeprobe run again and again while a window manager and its client churn windows at full
// speed: every run exits 0, keeps standard error empty and prints one valid, true line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "stress_support.h"
#include "tests/support/report_json.h"

namespace {

using namespace std::chrono_literals;

TEST(Churn, EveryProbeRunPrintsOneTrueLine) {
  testsupport::XvfbServer server = testsupport::startXvfb();
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  const std::map<std::string, std::string> env{{"DISPLAY", server.display}};

  const std::string clientProgram = testsupport::toolPath("stress_desktop_client");
  testsupport::RunningChild desktop =
      testsupport::startChild(clientProgram, stress::asHost(env, {"churn", "--seed", "7"}));
  std::string line;
  ASSERT_TRUE(testsupport::readLine(desktop, 10s, &line) && line == "ready") << line;
  // The only owner of windows on this server: a frontmost application can be no other.
  const std::string clientPath = std::filesystem::canonical(clientProgram).string();

  const long runs = stress::scaled("STRESS_CHURN_RUNS", 100);
  long failures = 0, stderrBytes = 0, badExits = 0, badLines = 0, untrue = 0;
  long frontmost = 0, shownTrue = 0, peakRssKib = 0;
  auto complain = [&failures](const std::string& what) {
    if (++failures <= 5) ADD_FAILURE() << what;
  };
  for (long i = 0; i < runs; ++i) {
    testsupport::ChildResult o =
        testsupport::runChild(testsupport::toolPath("activeprobe"), stress::asHost(env));
    peakRssKib = std::max(peakRssKib, o.maxRssKib);
    stderrBytes += static_cast<long>(o.err.size());
    if (o.exitStatus != 0) {
      ++badExits;
      complain("run " + std::to_string(i) + ": exit " + std::to_string(o.exitStatus) + " signal " +
               std::to_string(o.signal) + (o.timedOut ? " (timed out)" : ""));
    }
    if (!o.err.empty()) complain("run " + std::to_string(i) + ": stderr: " + o.err.substr(0, 500));
    std::string why;
    auto report = testsupport::decodeReportOutput(o.out, &why);
    if (!report) {
      ++badLines;
      complain("run " + std::to_string(i) + ": " + why + ": " + o.out);
      continue;
    }
    bool isTrue = report->path.empty() ? !report->shown : report->path == clientPath;
    if (!isTrue) {
      ++untrue;
      complain("run " + std::to_string(i) + ": untrue line " + o.out);
    }
    frontmost += !report->path.empty();
    shownTrue += report->shown;
  }

  // The desktop churned all along, and still does.
  close(desktop.stdinFd);
  desktop.stdinFd = -1;
  ASSERT_TRUE(testsupport::readLine(desktop, 10s, &line)) << "the churning client died";
  long ops = line.rfind("ops ", 0) == 0 ? std::stol(line.substr(4)) : -1;
  testsupport::ChildResult client = testsupport::finishChild(desktop, 10s);
  EXPECT_EQ(client.exitStatus, 0) << client.err;
  testsupport::stopXvfb(server);

  stress::reportFigures("churn", {{"runs", runs},
                                  {"failures", failures},
                                  {"bad_exits", badExits},
                                  {"bad_lines", badLines},
                                  {"untrue_lines", untrue},
                                  {"stderr_bytes", stderrBytes},
                                  {"with_frontmost_app", frontmost},
                                  {"shown_true", shownTrue},
                                  {"churn_ops", ops},
                                  {"probe_peak_rss_kib", peakRssKib}});
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(stderrBytes, 0);
  EXPECT_GT(ops, runs) << "the desktop did not churn";
}

}  // namespace
