// One query to KWin: our script loaded, started, answering over the bus, and unloaded.
#pragma once

#include <dbus/dbus.h>

#include <optional>
#include <string>

#include "kwin_answer.h"

namespace kwin {

inline constexpr const char* kKwinBusName = "org.kde.KWin";
// Where the script's answer is sent, on our own connection (no well-known name needed).
inline constexpr const char* kAnswerPath = "/org/desktopprobes/KWinQuery";
inline constexpr const char* kAnswerInterface = "org.desktopprobes.KWinQuery";
inline constexpr const char* kAnswerMember = "Answer";

// Asks KWin (kwinOwner, the unique name owning org.kde.KWin) over conn, whose unique name must be
// known; waits at most timeoutMs. Absent on any failure and when no answer came in time. Either
// way the script's unload is queued and its file removed before it returns.
std::optional<KwinAnswer> askKwin(DBusConnection* conn, const std::string& kwinOwner,
                                  int timeoutMs);

}  // namespace kwin
