// The shell's extensions interface, asked in one round on a connection of its own; every reply is
// checked for its signature, its sender and each documented key's type before it counts.
#include "shell_extensions.h"
#include "shell_extensions_decoding.h"

#include <cmath>
#include <cstring>

#include "connection.h"
#include "platform/dbus/session_bus.h"
#include "reply_decoding.h"

namespace platform::gnome {

namespace {

using dbus::carries;

// Longer than any version, path or error the shell writes; a longer one is not the shell's.
constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxVersions = 64;
constexpr std::size_t kMaxVersionText = 32;

std::optional<std::string> readString(DBusMessageIter* iter, std::size_t maxLength) {
  if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRING) return std::nullopt;
  const char* text = nullptr;
  dbus_message_iter_get_basic(iter, &text);
  if (!text || std::strlen(text) > maxLength) return std::nullopt;
  return std::string(text);
}

// shell-version: the interface documents as; 45 and later send av, each a string.
std::optional<std::vector<std::string>> readVersions(DBusMessageIter* value) {
  if (dbus_message_iter_get_arg_type(value) != DBUS_TYPE_ARRAY) return std::nullopt;
  int element = dbus_message_iter_get_element_type(value);
  if (element != DBUS_TYPE_STRING && element != DBUS_TYPE_VARIANT) return std::nullopt;
  std::vector<std::string> versions;
  DBusMessageIter items;
  dbus_message_iter_recurse(value, &items);
  while (dbus_message_iter_get_arg_type(&items) != DBUS_TYPE_INVALID) {
    if (versions.size() == kMaxVersions) return std::nullopt;
    DBusMessageIter inner = items;
    if (element == DBUS_TYPE_VARIANT) dbus_message_iter_recurse(&items, &inner);
    std::optional<std::string> v = readString(&inner, kMaxVersionText);
    if (!v) return std::nullopt;
    versions.push_back(std::move(*v));
    dbus_message_iter_next(&items);
  }
  return versions;
}

std::optional<ExtensionState> stateFrom(double number) {
  if (!std::isfinite(number) || number != std::floor(number)) return std::nullopt;
  int n = number >= 0 && number <= 99 ? static_cast<int>(number) : -1;
  if ((n >= 1 && n <= 8) || n == 99) return static_cast<ExtensionState>(n);
  return std::nullopt;
}

DBusMessage* extensionsCall(const char* member, const char* uuid) {
  DBusMessage* call = dbus_message_new_method_call(kGnomeShellBusName, kExtensionsPath,
                                                   kExtensionsInterface, member);
  if (!call) return nullptr;
  dbus_message_set_auto_start(call, FALSE);
  if (uuid && !dbus_message_append_args(call, DBUS_TYPE_STRING, &uuid, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    return nullptr;
  }
  return call;
}

DBusMessage* propertyCall(const char* property) {
  DBusMessage* call = dbus_message_new_method_call(kGnomeShellBusName, kExtensionsPath,
                                                   DBUS_INTERFACE_PROPERTIES, "Get");
  if (!call) return nullptr;
  dbus_message_set_auto_start(call, FALSE);
  if (!dbus_message_append_args(call, DBUS_TYPE_STRING, &kExtensionsInterface, DBUS_TYPE_STRING,
                                &property, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    return nullptr;
  }
  return call;
}

// The variant's content of a Properties.Get reply, when it is of the given type.
bool openVariant(DBusMessage* message, int type, DBusMessageIter* content) {
  if (!carries(message, DBUS_TYPE_VARIANT_AS_STRING)) return false;
  DBusMessageIter iter;
  dbus_message_iter_init(message, &iter);
  dbus_message_iter_recurse(&iter, content);
  return dbus_message_iter_get_arg_type(content) == type;
}

}  // namespace

std::optional<ExtensionInfo> decodeExtensionInfo(DBusMessage* message, const char* uuid) {
  if (!carries(message, "a{sv}")) return std::nullopt;
  DBusMessageIter iter;
  DBusMessageIter entries;
  dbus_message_iter_init(message, &iter);
  dbus_message_iter_recurse(&iter, &entries);
  ExtensionInfo info;
  bool sawUuid = false;
  while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
    info.known = true;
    DBusMessageIter entry;
    DBusMessageIter value;
    dbus_message_iter_recurse(&entries, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &value);
    const int type = dbus_message_iter_get_arg_type(&value);
    const std::string_view name = key ? key : "";
    if (name == "state") {
      if (type != DBUS_TYPE_DOUBLE || info.state) return std::nullopt;
      double number = 0;
      dbus_message_iter_get_basic(&value, &number);
      info.state = stateFrom(number);
      if (!info.state) return std::nullopt;
    } else if (name == "uuid" || name == "error" || name == "path") {
      std::optional<std::string> text = readString(&value, kMaxText);
      if (!text) return std::nullopt;
      if (name == "uuid") {
        if (*text != uuid) return std::nullopt;
        sawUuid = true;
      }
      (name == "error" ? info.error : info.path) = std::move(*text);
    } else if (name == "shell-version") {
      std::optional<std::vector<std::string>> versions = readVersions(&value);
      if (!versions) return std::nullopt;
      info.shellVersions = std::move(*versions);
    }
    dbus_message_iter_next(&entries);
  }
  // A known extension always comes with its uuid and state.
  if (info.known && (!sawUuid || !info.state)) return std::nullopt;
  if (!info.known) info = {};
  return info;
}

std::optional<std::vector<std::string>> decodeExtensionErrors(DBusMessage* message) {
  if (!carries(message, "as")) return std::nullopt;
  DBusMessageIter iter;
  DBusMessageIter items;
  dbus_message_iter_init(message, &iter);
  dbus_message_iter_recurse(&iter, &items);
  std::vector<std::string> errors;
  while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING) {
    if (errors.size() == kMaxVersions) return std::nullopt;
    std::optional<std::string> text = readString(&items, kMaxText);
    if (!text) return std::nullopt;
    errors.push_back(std::move(*text));
    dbus_message_iter_next(&items);
  }
  return errors;
}

std::optional<bool> decodeBoolProperty(DBusMessage* message) {
  DBusMessageIter content;
  if (!openVariant(message, DBUS_TYPE_BOOLEAN, &content)) return std::nullopt;
  dbus_bool_t value = FALSE;
  dbus_message_iter_get_basic(&content, &value);
  return value != 0;
}

std::optional<std::string> decodeStringProperty(DBusMessage* message) {
  DBusMessageIter content;
  if (!openVariant(message, DBUS_TYPE_STRING, &content)) return std::nullopt;
  std::optional<std::string> text = readString(&content, kMaxVersionText);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<bool> decodeEnableResult(DBusMessage* message) {
  if (!carries(message, DBUS_TYPE_BOOLEAN_AS_STRING)) return std::nullopt;
  DBusMessageIter iter;
  dbus_message_iter_init(message, &iter);
  dbus_bool_t value = FALSE;
  dbus_message_iter_get_basic(&iter, &value);
  return value != 0;
}

ShellExtensionsReport readShellExtensions(const char* uuid, platform::posix::Deadline deadline) {
  ShellExtensionsReport report;
  DBusConnection* conn = dbus::openSessionBus(deadline);
  if (!conn) return report;
  DBusPendingCall* owner = dbus::sendCall(conn, dbus::nameOwnerCall(kGnomeShellBusName));
  DBusPendingCall* version = dbus::sendCall(conn, propertyCall("ShellVersion"));
  DBusPendingCall* enabled = dbus::sendCall(conn, propertyCall("UserExtensionsEnabled"));
  DBusPendingCall* info = dbus::sendCall(conn, extensionsCall("GetExtensionInfo", uuid));
  DBusPendingCall* errors = dbus::sendCall(conn, extensionsCall("GetExtensionErrors", uuid));
  DBusPendingCall* ours = dbus::sendCall(conn, newShellCall("Version", kGnomeShellBusName));

  report.busAnswered = dbus::uniqueName(conn, deadline) != nullptr;
  const std::string shell = dbus::ownerFrom(dbus::awaitReply(conn, owner, deadline).get());
  report.shellRuns = !shell.empty();
  // Each reply counts only from the connection that owns the shell's name.
  auto fromShell = [&](DBusPendingCall*& pending) {
    dbus::Message reply = dbus::awaitReply(conn, pending, deadline);
    if (reply && (shell.empty() || !dbus_message_has_sender(reply.get(), shell.c_str())))
      reply.reset();
    return reply;
  };
  report.shellVersion = decodeStringProperty(fromShell(version).get());
  report.userExtensionsEnabled = decodeBoolProperty(fromShell(enabled).get());
  report.info = decodeExtensionInfo(fromShell(info).get(), uuid);
  report.errors = decodeExtensionErrors(fromShell(errors).get());
  report.ourVersion = decodeVersion(fromShell(ours).get());
  dbus::closeSessionBus(conn);
  return report;
}

std::optional<bool> enableThroughShell(const char* uuid, platform::posix::Deadline deadline) {
  DBusConnection* conn = dbus::openSessionBus(deadline);
  if (!conn) return std::nullopt;
  DBusPendingCall* owner = dbus::sendCall(conn, dbus::nameOwnerCall(kGnomeShellBusName));
  DBusPendingCall* enable = dbus::sendCall(conn, extensionsCall("EnableExtension", uuid));
  dbus::uniqueName(conn, deadline);
  const std::string shell = dbus::ownerFrom(dbus::awaitReply(conn, owner, deadline).get());
  dbus::Message reply = dbus::awaitReply(conn, enable, deadline);
  std::optional<bool> result;
  if (!shell.empty() && reply && dbus_message_has_sender(reply.get(), shell.c_str()))
    result = decodeEnableResult(reply.get());
  dbus::closeSessionBus(conn);
  return result;
}

}  // namespace platform::gnome
