// Reading the extension's replies and signals: libdbus has validated the body against its
// signature on receipt, so once the signature is ours each iterator step reads the expected type.
#include "reply_decoding.h"

#include "platform/dbus/companion_drag_watch.h"
#include "platform/dbus/session_bus.h"

namespace platform::gnome {

namespace {

using dbus::carries;

template <typename T>
T readBasic(DBusMessageIter* iter) {
  T value{};
  dbus_message_iter_get_basic(iter, &value);
  dbus_message_iter_next(iter);
  return value;
}

bool readBool(DBusMessageIter* iter) { return readBasic<dbus_bool_t>(iter) != 0; }

}  // namespace

std::optional<std::uint32_t> decodeVersion(DBusMessage* message) {
  if (!carries(message, DBUS_TYPE_UINT32_AS_STRING)) return std::nullopt;
  DBusMessageIter iter;
  dbus_message_iter_init(message, &iter);
  return readBasic<dbus_uint32_t>(&iter);
}

std::optional<FocusedWindows> decodeFocusedWindows(DBusMessage* message) {
  if (!carries(message, DBUS_TYPE_INT32_AS_STRING "a(uibbdii)")) return std::nullopt;
  DBusMessageIter iter;
  DBusMessageIter array;
  dbus_message_iter_init(message, &iter);
  FocusedWindows focused;
  focused.pid = readBasic<dbus_int32_t>(&iter);
  dbus_message_iter_recurse(&iter, &array);
  while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
    DBusMessageIter fields;
    dbus_message_iter_recurse(&array, &fields);
    ShellWindow w;
    w.type = readBasic<dbus_uint32_t>(&fields);
    w.stackLayer = readBasic<dbus_int32_t>(&fields);
    w.minimized = readBool(&fields);
    w.onActiveWorkspace = readBool(&fields);
    w.opacity = readBasic<double>(&fields);
    w.width = readBasic<dbus_int32_t>(&fields);
    w.height = readBasic<dbus_int32_t>(&fields);
    focused.windows.push_back(w);
    dbus_message_iter_next(&array);
  }
  return focused;
}

std::optional<PointerReading> decodePointer(DBusMessage* message) {
  return dbus::decodePointerReading(message);
}

}  // namespace platform::gnome
