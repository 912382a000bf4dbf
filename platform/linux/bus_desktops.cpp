// One round of questions on the session bus decides between GNOME and KWin, so a bus that
// accepts and never answers costs the choice one deadline, not one per desktop. Only the desktops
// this build holds are asked after.
#include "bus_desktops.h"

#include "desktop_backend.h"  // which desktops this build holds
#include "platform/dbus/session_bus.h"
#if DESKTOP_PROBES_WITH_GNOME
#include "platform/gnome/connection.h"
#include "platform/gnome/gnome_backend.h"
#endif
#if DESKTOP_PROBES_WITH_KWIN
#include "platform/kwin/connection.h"
#endif

namespace platform::linux_desktop {

BusDesktops openBusAndAskDesktops(Deadline deadline) {
  BusDesktops found;
  found.conn = dbus::openSessionBus(deadline);
  DBusConnection* conn = found.conn;
  if (!conn) return found;
#if DESKTOP_PROBES_WITH_GNOME
  DBusPendingCall* shellOwner =
      dbus::sendCall(conn, dbus::nameOwnerCall(gnome::kGnomeShellBusName));
  DBusPendingCall* extensionOwner = dbus::sendCall(conn, dbus::nameOwnerCall(gnome::kShellBusName));
  DBusPendingCall* version = dbus::sendCall(conn, gnome::newShellCall("Version"));
  DBusPendingCall* focused = dbus::sendCall(conn, gnome::newShellCall("FocusedWindows"));
#endif
#if DESKTOP_PROBES_WITH_KWIN
  DBusPendingCall* kwinOwner = dbus::sendCall(conn, dbus::nameOwnerCall(kwin::kKwinBusName));
#endif

  // All are under way: each is awaited up to the one deadline.
  dbus::uniqueName(conn, deadline);
#if DESKTOP_PROBES_WITH_KWIN
  found.kwin = dbus::ownerFrom(dbus::awaitReply(conn, kwinOwner, deadline).get());
#endif
#if DESKTOP_PROBES_WITH_GNOME
  found.gnomeShell = dbus::ownerFrom(dbus::awaitReply(conn, shellOwner, deadline).get());
  std::string extension = dbus::ownerFrom(dbus::awaitReply(conn, extensionOwner, deadline).get());
  dbus::Message versionReply = dbus::awaitReply(conn, version, deadline);
  dbus::Message focusedReply = dbus::awaitReply(conn, focused, deadline);
  // The bus names the replying connection as the reply's sender.
  auto fromShell = [&](const dbus::Message& reply) {
    return reply && dbus_message_has_sender(reply.get(), found.gnomeShell.c_str());
  };
  if (!found.gnomeShell.empty() && extension == found.gnomeShell && fromShell(versionReply) &&
      gnome::answersOurVersion(versionReply.get())) {
    found.extension = extension;
    if (fromShell(focusedReply)) found.focusedWindows = std::move(focusedReply);
  }
#endif
  return found;
}

}  // namespace platform::linux_desktop
