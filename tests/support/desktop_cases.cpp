// Shared by the tools' tests under real desktops.
#include "tests/support/desktop_cases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace testsupport {

bool waitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 50; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::optional<ReportLine> checkedProbeLine(const ChildResult& run) {
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  std::string why;
  std::optional<ReportLine> line = decodeReportOutput(run.out, &why);
  EXPECT_TRUE(line) << why << ": " << run.out;
  return line;
}

void runProbeCases(const std::vector<ProbeCase>& cases, const std::function<ChildResult()>& probe) {
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expectedPath = c.arrange();
    std::optional<ReportLine> line = checkedProbeLine(probe());
    if (!line) continue;
    EXPECT_EQ(line->path, expectedPath);
    EXPECT_EQ(line->shown, c.shown);
  }
}

}  // namespace testsupport
