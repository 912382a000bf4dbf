// One round of questions on the session bus decides between GNOME and KWin, so a bus that
// accepts and never answers costs the choice one deadline, not one per desktop.
#include "bus_desktops.h"

#include "platform/dbus/session_bus.h"
#include "platform/gnome/connection.h"
#include "platform/gnome/gnome_backend.h"
#include "platform/kwin/script_query.h"

namespace platform::linux_desktop {

BusDesktops openBusAndAskDesktops(std::int64_t deadlineNs) {
  BusDesktops found;
  found.conn = dbus::openSessionBus(deadlineNs);
  DBusConnection* conn = found.conn;
  if (!conn) return found;
  DBusPendingCall* shellOwner =
      dbus::sendCall(conn, dbus::nameOwnerCall(gnome::kGnomeShellBusName));
  DBusPendingCall* extensionOwner =
      dbus::sendCall(conn, dbus::nameOwnerCall(gnome::kShellBusName));
  DBusPendingCall* kwinOwner =
      dbus::sendCall(conn, dbus::nameOwnerCall(kwin::kKwinBusName));
  DBusPendingCall* version = dbus::sendCall(conn, gnome::newShellCall("Version"));
  DBusPendingCall* focused = dbus::sendCall(conn, gnome::newShellCall("FocusedPid"));

  dbus::uniqueName(conn, deadlineNs);
  found.gnomeShell =
      dbus::ownerFrom(dbus::awaitReply(conn, shellOwner, deadlineNs).get());
  std::string extension =
      dbus::ownerFrom(dbus::awaitReply(conn, extensionOwner, deadlineNs).get());
  found.kwin = dbus::ownerFrom(dbus::awaitReply(conn, kwinOwner, deadlineNs).get());
  dbus::Message versionReply = dbus::awaitReply(conn, version, deadlineNs);
  dbus::Message focusedReply = dbus::awaitReply(conn, focused, deadlineNs);
  // The bus names the replying connection as the reply's sender.
  auto fromShell = [&](const dbus::Message& reply) {
    return reply && dbus_message_has_sender(reply.get(), found.gnomeShell.c_str());
  };
  if (!found.gnomeShell.empty() && extension == found.gnomeShell && fromShell(versionReply) &&
      gnome::answersOurVersion(versionReply.get())) {
    found.extension = extension;
    if (fromShell(focusedReply)) found.focusedPid = std::move(focusedReply);
  }
  return found;
}

}  // namespace platform::linux_desktop
