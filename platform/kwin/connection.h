// One query to KWin: our script loaded, run, answering over the bus, and unloaded.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux_shared/running_app.h"
#include "reply_decoding.h"

namespace platform::kwin {

inline constexpr const char* kKwinBusName = "org.kde.KWin";
// Where the script's answer is sent, on our own connection (no well-known name needed).
inline constexpr const char* kAnswerPath = "/org/desktopprobes/KWinQuery";
inline constexpr const char* kAnswerInterface = "org.desktopprobes.KWinQuery";
inline constexpr const char* kAnswerMember = "Answer";

// Asks KWin (kwinOwner, the unique name owning org.kde.KWin) over conn until by.desktop; the
// answer's X11 owners are then asked until by.owners, once the bus is left. Absent on any failure
// and when no answer came in time. Either way the script's unload is queued, written out as far as
// the deadline allows, and its file removed before the owners are asked.
std::optional<KwinAnswer> askKwin(DBusConnection* conn, const std::string& kwinOwner,
                                  const linux_desktop::ProbeDeadlines& by);

}  // namespace platform::kwin
