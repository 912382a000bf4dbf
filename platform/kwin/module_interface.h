// The D-Bus interface our KWin module (platform/kwin/module) exports, as the tools read it.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <optional>

namespace platform::kwin {

inline constexpr const char* kModuleBusName = "org.desktopprobes.KWin";
inline constexpr const char* kModulePath = "/org/desktopprobes/KWin";
inline constexpr const char* kModuleInterface = "org.desktopprobes.KWin1";
// The tools speak exactly this version.
inline constexpr std::uint32_t kModuleVersion = 1;

// A method call on the module's object, by its well-known name (the reply's sender is what the
// caller checks), which never starts a service to answer it.
inline DBusMessage* newModuleCall(const char* member) {
  DBusMessage* call =
      dbus_message_new_method_call(kModuleBusName, kModulePath, kModuleInterface, member);
  if (call) dbus_message_set_auto_start(call, FALSE);
  return call;
}

// The version a reply to Version() names, when it is exactly (u).
std::optional<std::uint32_t> moduleVersionFrom(DBusMessage* reply);
// The reply to Version() is exactly (u) and ours.
bool answersOurModuleVersion(DBusMessage* reply);

}  // namespace platform::kwin
