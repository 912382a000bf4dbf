// The KWin backend's state, all of it: the connection the desktop choice handed over and the one
// query both of the probe's answers come from.
#pragma once

#include <dbus/dbus.h>

#include <optional>
#include <string>

#include "platform/dbus/companion_drag_watch.h"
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
  // The query is asked at the first of the probe's questions, once.
  bool asked = false;
  std::optional<KwinAnswer> answer;
  // The sentry's view of our KWin module, on the same connection.
  dbus::CompanionWatch drags;
};

// The process's one KWin state.
inline State& state() {
  static State s;
  return s;
}

}  // namespace platform::kwin
