// The KWin backend's state, all of it: the connection the desktop choice handed over.
#pragma once

#include <dbus/dbus.h>

#include <optional>
#include <string>

#include "reply_decoding.h"

namespace platform::kwin {

struct State {
  // The desktop choice's bus connection, closed once the query is done; null without one.
  DBusConnection* connection = nullptr;
  // The unique name owning org.kde.KWin, as the choice found it.
  std::string kwinOwner;
};

// The process's one KWin state.
inline State& state() {
  static State s;
  return s;
}

}  // namespace platform::kwin
