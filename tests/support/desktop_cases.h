// What the tools' tests under a real desktop share: polling the desktop, checking a probe run,
// and the probe's table of cases.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/report_json.h"

namespace testsupport {

// Polls up to 10 s; true once the condition holds.
bool waitFor(const std::function<bool()>& condition);

// The text without its trailing line feeds.
std::string trimmed(std::string text);

// A probe run as it must end: exit 0, nothing on standard error, one line the strict decoder
// accepts (failures are recorded; the line is absent when it is not one).
std::optional<ReportLine> checkedProbeLine(const ChildResult& run);

struct ProbeCase {
  const char* name;
  std::function<std::string()> arrange;  // sets the desktop up; returns the expected path
  bool shown;
};

// Each case in turn: arranged, then one probe run, whose line must name the path and the shown
// state the case expects.
void runProbeCases(const std::vector<ProbeCase>& cases, const std::function<ChildResult()>& probe);

}  // namespace testsupport
