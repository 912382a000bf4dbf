#include "module_reply.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "module_interface.h"
#include "platform/dbus/session_bus.h"

namespace platform::kwin {

namespace {

// The module's flags (platform/kwin/module/focused_windows.h).
namespace flag {
enum : std::uint32_t {
  kActive = 1u << 0,
  kX11 = 1u << 1,
  kNormal = 1u << 2,
  kDialog = 1u << 3,
  kDock = 1u << 4,
  kSplash = 1u << 5,
  kUtility = 1u << 6,
  kToolbar = 1u << 7,
  kMenu = 1u << 8,
  kNotification = 1u << 9,
  kPopup = 1u << 10,
  kKeepAbove = 1u << 11,
  kKeepBelow = 1u << 12,
  kMinimized = 1u << 13,
  kOnCurrentDesktop = 1u << 14,
  kOnCurrentActivity = 1u << 15,
  kKnownFlags = (1u << 16) - 1,
};
}  // namespace flag

constexpr double kMaxModuleExtent = std::numeric_limits<std::int32_t>::max();

template <typename T>
T next(DBusMessageIter* iter) {
  T value{};
  dbus_message_iter_get_basic(iter, &value);
  dbus_message_iter_next(iter);
  return value;
}

bool within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

}  // namespace

std::optional<std::uint32_t> moduleVersionFrom(DBusMessage* reply) {
  if (!reply || !dbus::carries(reply, DBUS_TYPE_UINT32_AS_STRING)) return std::nullopt;
  DBusMessageIter iter;
  dbus_message_iter_init(reply, &iter);
  return next<dbus_uint32_t>(&iter);
}

bool answersOurModuleVersion(DBusMessage* reply) { return moduleVersionFrom(reply) == kModuleVersion; }

std::optional<KwinAnswer> readModuleAnswer(DBusMessage* reply) {
  if (!reply || !dbus::carries(reply, "ia(uuddd)")) return std::nullopt;
  DBusMessageIter iter;
  dbus_message_iter_init(reply, &iter);
  KwinAnswer answer;
  answer.pid = next<dbus_int32_t>(&iter);
  if (answer.pid < 0) return std::nullopt;
  DBusMessageIter array;
  dbus_message_iter_recurse(&iter, &array);
  int actives = 0;
  for (; dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT;
       dbus_message_iter_next(&array)) {
    DBusMessageIter fields;
    dbus_message_iter_recurse(&array, &fields);
    const std::uint32_t flags = next<dbus_uint32_t>(&fields);
    KwinWindow w;
    w.x11Window = next<dbus_uint32_t>(&fields);
    const double opacity = next<double>(&fields);
    w.width = next<double>(&fields);
    w.height = next<double>(&fields);
    if ((flags & ~flag::kKnownFlags) != 0 || (w.x11Window != 0 && !(flags & flag::kX11)) ||
        !within(opacity, 0, 1) || !within(w.width, 0, kMaxModuleExtent) ||
        !within(w.height, 0, kMaxModuleExtent))
      return std::nullopt;
    w.opacity = opacity;
    w.active = flags & flag::kActive;
    actives += w.active ? 1 : 0;
    w.x11 = flags & flag::kX11;
    w.normalWindow = flags & flag::kNormal;
    w.dialog = flags & flag::kDialog;
    w.dock = flags & flag::kDock;
    w.splash = flags & flag::kSplash;
    w.utility = flags & flag::kUtility;
    w.toolbar = flags & flag::kToolbar;
    w.menu = flags & flag::kMenu;
    w.notification = flags & flag::kNotification;
    w.popupWindow = flags & flag::kPopup;
    w.keepAbove = flags & flag::kKeepAbove;
    w.keepBelow = flags & flag::kKeepBelow;
    w.minimized = flags & flag::kMinimized;
    w.onDesktop = flags & flag::kOnCurrentDesktop;
    w.onActivity = flags & flag::kOnCurrentActivity;
    answer.windows.push_back(w);
  }
  if (actives > 1) return std::nullopt;
  return answer;
}

}  // namespace platform::kwin
