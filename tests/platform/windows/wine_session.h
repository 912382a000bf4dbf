// One Wine prefix, its server and a private Xvfb, shared by every case of a run: Wine's first
// start in a new prefix takes seconds, each later program a fraction of one.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace windowstest {

// Starts Xvfb and a persistent wineserver and creates the prefix; false (with the reason) when
// any of it fails.
bool openWineSession(std::string* why);
// Ends every Wine process of the prefix, its server and the display, and removes the prefix.
void closeWineSession();

// A program of the Windows build (activeprobe, grabsentry, desktop_client), as Wine is given it.
std::string windowsProgram(const std::string& name);
// The same path as Windows programs see it (Wine's Z: drive).
std::string windowsPathOf(const std::string& name);

// Wine itself, which runs each program named first in its arguments.
std::string wine64Program();

// Runs a Windows program under Wine with the session's prefix and display.
testsupport::ChildOptions wineOptions(const std::string& program,
                                      const std::vector<std::string>& args = {});
testsupport::RunningChild startUnderWine(const std::string& program,
                                         const std::vector<std::string>& args = {});

}  // namespace windowstest
