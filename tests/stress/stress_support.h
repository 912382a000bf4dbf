// What the stress cases share: tools started the way a host starts them, counts that the long
// versions scale up, and the figures each case prints.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/xvfb_server.h"

namespace stress {

// A host's start: every signal at its default disposition and unblocked (a SIGPIPE is fatal
// unless the tool guards itself), this process's environment with env applied (an empty value
// removes a variable), and 20 s for runChild.
testsupport::ChildOptions asHost(const std::map<std::string, std::string>& env,
                                 const std::vector<std::string>& args = {});

// A count from the environment (so bench/soak can run the long versions), else the short one.
long scaled(const char* variable, long shortValue);

// Prints one case's figures on a line of its own, as "figures <case>: name=value ...", and keeps
// them in the test's XML report.
void reportFigures(const std::string& caseName,
                   const std::vector<std::pair<std::string, long long>>& figures);

}  // namespace stress
