// One round of questions on the session bus decides between GNOME and KWin, so a bus that
// accepts and never answers costs the choice one deadline, not one per desktop.
#include "bus_desktops.h"

#include "platform/dbus/session_bus.h"
#include "platform/gnome/connection.h"
#include "platform/gnome/gnome_backend.h"
#include "platform/kwin/script_query.h"

namespace platform::linux_layer {

BusDesktops askBusDesktops(std::int64_t deadlineNs) {
  BusDesktops found;
  found.conn = sessionbus::openSessionBus(deadlineNs);
  DBusConnection* conn = found.conn;
  if (!conn) return found;
  DBusPendingCall* shellOwner =
      sessionbus::sendCall(conn, sessionbus::nameOwnerCall(gnome::kGnomeShellBusName));
  DBusPendingCall* extensionOwner =
      sessionbus::sendCall(conn, sessionbus::nameOwnerCall(gnome::kShellBusName));
  DBusPendingCall* kwinOwner =
      sessionbus::sendCall(conn, sessionbus::nameOwnerCall(kwin::kKwinBusName));
  DBusPendingCall* version = sessionbus::sendCall(conn, gnome::newShellCall("Version"));
  DBusPendingCall* focused = sessionbus::sendCall(conn, gnome::newShellCall("FocusedPid"));

  sessionbus::uniqueName(conn, deadlineNs);
  found.gnomeShell =
      sessionbus::ownerFrom(sessionbus::awaitReply(conn, shellOwner, deadlineNs).get());
  std::string extension =
      sessionbus::ownerFrom(sessionbus::awaitReply(conn, extensionOwner, deadlineNs).get());
  found.kwin = sessionbus::ownerFrom(sessionbus::awaitReply(conn, kwinOwner, deadlineNs).get());
  sessionbus::Message versionReply = sessionbus::awaitReply(conn, version, deadlineNs);
  sessionbus::Message focusedReply = sessionbus::awaitReply(conn, focused, deadlineNs);
  // The bus names the replying connection as the reply's sender.
  auto fromShell = [&](const sessionbus::Message& reply) {
    return reply && dbus_message_has_sender(reply.get(), found.gnomeShell.c_str());
  };
  if (!found.gnomeShell.empty() && extension == found.gnomeShell && fromShell(versionReply) &&
      gnome::answersOurVersion(versionReply.get())) {
    found.extension = extension;
    if (fromShell(focusedReply)) found.focusedPid = std::move(focusedReply);
  }
  return found;
}

}  // namespace platform::linux_layer
