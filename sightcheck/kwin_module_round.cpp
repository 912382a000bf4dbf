// Asking the session bus of our KWin module, in one round, as the desktop choice trusts it.
#include "kwin_module.h"
#include "platform/dbus/session_bus.h"
#include "platform/kwin/connection.h"
#include "platform/kwin/module_interface.h"

namespace sightcheck {

static_assert(kKwinModuleVersion == platform::kwin::kModuleVersion, "the version the tools speak");

KwinModuleReport readKwinModule(platform::posix::Deadline deadline) {
  namespace dbus = platform::dbus;
  KwinModuleReport report;
  DBusConnection* conn = dbus::openSessionBus(deadline);
  if (!conn) return report;
  DBusPendingCall* kwinOwner = dbus::sendCall(conn, dbus::nameOwnerCall(platform::kwin::kKwinBusName));
  DBusPendingCall* moduleOwner =
      dbus::sendCall(conn, dbus::nameOwnerCall(platform::kwin::kModuleBusName));
  DBusPendingCall* version = dbus::sendCall(conn, platform::kwin::newModuleCall("Version"));
  dbus::uniqueName(conn, deadline);
  const std::string kwin = dbus::ownerFrom(dbus::awaitReply(conn, kwinOwner, deadline).get());
  const std::string module = dbus::ownerFrom(dbus::awaitReply(conn, moduleOwner, deadline).get());
  dbus::Message reply = dbus::awaitReply(conn, version, deadline);
  report.heldByKwin = !kwin.empty() && module == kwin;
  // The bus names the replying connection as the reply's sender.
  if (report.heldByKwin && reply && dbus_message_has_sender(reply.get(), kwin.c_str()))
    report.version = platform::kwin::moduleVersionFrom(reply.get());
  dbus::closeSessionBus(conn);
  return report;
}

}  // namespace sightcheck
