// Reading the script's JSON answer, strictly: anything not exactly as the script writes it,
// or carrying another token, is no answer at all.
#pragma once

#include <optional>
#include <string_view>

#include "kwin_answer.h"
#include "platform/x11/server_owners.h"

namespace platform::kwin {

// The answer as the script wrote it: pids as KWin has them.
std::optional<KwinAnswer> readAnswer(std::string_view json, std::string_view token);

// The answer with its owners taken from the X server where a window is an X11 one: the active
// process is the active window's owner there (none when the server does not say), and only that
// process's windows stay; an X11 window the server does not vouch for is no one's. Native windows
// keep KWin's pid, which comes from their connection. The server is not asked when no window is
// an X11 one.
KwinAnswer withServerOwners(KwinAnswer answer, const x11::OwnerLookup& ownersOf);

// readAnswer, then withServerOwners asking Xwayland within ownersBudgetNs.
std::optional<KwinAnswer> decodeAnswer(std::string_view json, std::string_view token,
                                       std::int64_t ownersBudgetNs);

}  // namespace platform::kwin
