// Reading our KWin module's FocusedWindows() reply: exactly its signature and ranges, or nothing.
#include "platform/kwin/module_reply.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

namespace kwin = platform::kwin;

struct MessageDeleter {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageDeleter>;

struct Row {
  dbus_uint32_t flags;
  dbus_uint32_t x11Window;
  double opacity, width, height;
};

constexpr dbus_uint32_t kActive = 1u << 0, kX11 = 1u << 1, kNormal = 1u << 2, kKeepAbove = 1u << 11,
                        kMinimized = 1u << 13, kOnDesktop = 1u << 14, kOnActivity = 1u << 15;

Message focused(dbus_int32_t pid, const std::vector<Row>& rows,
                int type = DBUS_MESSAGE_TYPE_METHOD_RETURN) {
  Message m(dbus_message_new(type));
  if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN) dbus_message_set_reply_serial(m.get(), 1);
  if (type == DBUS_MESSAGE_TYPE_ERROR) {
    dbus_message_set_reply_serial(m.get(), 1);
    dbus_message_set_error_name(m.get(), "org.desktopprobes.Error");
  }
  DBusMessageIter iter, array;
  dbus_message_iter_init_append(m.get(), &iter);
  dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &pid);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(uuddd)", &array);
  for (Row r : rows) {
    DBusMessageIter s;
    dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &s);
    dbus_message_iter_append_basic(&s, DBUS_TYPE_UINT32, &r.flags);
    dbus_message_iter_append_basic(&s, DBUS_TYPE_UINT32, &r.x11Window);
    dbus_message_iter_append_basic(&s, DBUS_TYPE_DOUBLE, &r.opacity);
    dbus_message_iter_append_basic(&s, DBUS_TYPE_DOUBLE, &r.width);
    dbus_message_iter_append_basic(&s, DBUS_TYPE_DOUBLE, &r.height);
    dbus_message_iter_close_container(&array, &s);
  }
  dbus_message_iter_close_container(&iter, &array);
  return m;
}

TEST(KwinModuleReply, ReadsTheFlagsAndFields) {
  Message m = focused(42, {{kActive | kNormal | kOnDesktop | kOnActivity, 0, 1, 800.5, 600},
                           {kX11 | kKeepAbove | kMinimized, 0x1200007, 0.5, 40, 30}});
  std::optional<kwin::KwinAnswer> a = kwin::readModuleAnswer(m.get());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->pid, 42);
  ASSERT_EQ(a->windows.size(), 2u);
  const kwin::KwinWindow& first = a->windows[0];
  EXPECT_TRUE(first.active && first.normalWindow && first.onDesktop && first.onActivity);
  EXPECT_FALSE(first.x11 || first.keepAbove || first.minimized || first.dialog);
  EXPECT_EQ(first.width, 800.5);
  EXPECT_EQ(first.opacity, 1.0);
  const kwin::KwinWindow& second = a->windows[1];
  EXPECT_TRUE(second.x11 && second.keepAbove && second.minimized);
  EXPECT_FALSE(second.active || second.onDesktop);
  EXPECT_EQ(second.x11Window, 0x1200007u);
  EXPECT_EQ(second.opacity, 0.5);
  // Nothing active: pid 0 and no windows.
  Message none = focused(0, {});
  ASSERT_TRUE(kwin::readModuleAnswer(none.get()));
  EXPECT_TRUE(kwin::readModuleAnswer(none.get())->windows.empty());
}

TEST(KwinModuleReply, RefusesWhatTheModuleNeverSends) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    Message message;
  };
  std::vector<Case> cases;
  cases.push_back({"negative pid", focused(-1, {})});
  cases.push_back({"an unknown flag", focused(1, {{kNormal | (1u << 16), 0, 1, 10, 10}})});
  cases.push_back({"an X11 id on a native window", focused(1, {{kNormal, 5, 1, 10, 10}})});
  cases.push_back({"opacity above 1", focused(1, {{kNormal, 0, 1.5, 10, 10}})});
  cases.push_back({"opacity not a number", focused(1, {{kNormal, 0, nan, 10, 10}})});
  cases.push_back({"a negative width", focused(1, {{kNormal, 0, 1, -1, 10}})});
  cases.push_back({"an endless height", focused(1, {{kNormal, 0, 1, 10, INFINITY}})});
  cases.push_back(
      {"two active windows", focused(1, {{kActive, 0, 1, 1, 1}, {kActive, 0, 1, 1, 1}})});
  cases.push_back({"an error reply", focused(1, {}, DBUS_MESSAGE_TYPE_ERROR)});
  Message wrong(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
  dbus_message_set_reply_serial(wrong.get(), 1);
  dbus_int32_t pid = 1;
  dbus_message_append_args(wrong.get(), DBUS_TYPE_INT32, &pid, DBUS_TYPE_INVALID);
  cases.push_back({"the pid alone", std::move(wrong)});
  for (const Case& c : cases) EXPECT_FALSE(kwin::readModuleAnswer(c.message.get())) << c.name;
  EXPECT_FALSE(kwin::readModuleAnswer(nullptr));
}

TEST(KwinModuleReply, VersionIsExactlyOurs) {
  for (dbus_uint32_t version : {0u, 1u, 2u}) {
    Message m(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
    dbus_message_set_reply_serial(m.get(), 1);
    dbus_message_append_args(m.get(), DBUS_TYPE_UINT32, &version, DBUS_TYPE_INVALID);
    EXPECT_EQ(kwin::answersOurModuleVersion(m.get()), version == 1) << version;
  }
  Message text(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
  dbus_message_set_reply_serial(text.get(), 1);
  const char* one = "1";
  dbus_message_append_args(text.get(), DBUS_TYPE_STRING, &one, DBUS_TYPE_INVALID);
  EXPECT_FALSE(kwin::answersOurModuleVersion(text.get()));
}

}  // namespace
