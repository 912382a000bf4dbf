// The KWin backend's state, all of it: the connection the desktop choice handed over, our
// module's answer, and the sentry's view of the module.
#pragma once

#include <dbus/dbus.h>

#include <optional>
#include <string>

#include "platform/dbus/companion_drag_watch.h"
#include "platform/dbus/session_bus.h"
#include "reply_decoding.h"

namespace platform::kwin {

struct State {
  // The desktop choice's bus connection, closed once the probe's query is done, kept by a
  // sentry (its module watch); null without one.
  DBusConnection* connection = nullptr;
  // The unique name owning org.kde.KWin, as the choice found it.
  std::string kwinOwner;
  // Our module's FocusedWindows() reply from KWin's connection, when the choice trusted one: the
  // probe's answer, with no script.
  dbus::Message moduleFocused;
  // The sentry's view of our KWin module, on the same connection.
  dbus::CompanionWatch drags;
};

// The process's one KWin state.
inline State& state() {
  static State s;
  return s;
}

}  // namespace platform::kwin
