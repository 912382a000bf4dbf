// Host-like starts, scaled counts and figures for the stress cases.
#include "stress_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace stress {

testsupport::ChildOptions asHost(const std::map<std::string, std::string>& env,
                                 const std::vector<std::string>& args) {
  testsupport::ChildOptions options;
  options.args = args;
  options.env = env;
  options.defaultSignals = true;
  options.timeout = std::chrono::seconds(20);
  return options;
}

long scaled(const char* variable, long shortValue) {
  const char* text = std::getenv(variable);
  if (!text || !*text) return shortValue;
  long value = std::strtol(text, nullptr, 10);
  return value > 0 ? value : shortValue;
}

void reportFigures(const std::string& caseName,
                   const std::vector<std::pair<std::string, long long>>& figures) {
  std::ostringstream line;
  line << "figures " << caseName << ":";
  for (const auto& [name, value] : figures) {
    line << " " << name << "=" << value;
    testing::Test::RecordProperty(name, std::to_string(value));
  }
  std::printf("%s\n", line.str().c_str());
  std::fflush(stdout);
}

}  // namespace stress
