// The KWin backend: a script of ours run inside the compositor for each query.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace kwin {

// True when org.kde.KWin has an owner on the session bus (nothing is started to own it), asked
// within a short deadline, on a connection closed before it returns.
bool compositorAnswers();

// One query answers both: the active window's process, and that process's windows (the script
// describes no others), eagerly.
platform::AppRef frontmostApplication();
std::optional<platform::Value> copyOnScreenWindowList();

}  // namespace kwin
