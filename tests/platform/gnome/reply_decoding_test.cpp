// Decoding the extension's replies: the exact signature or nothing, error replies refused.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/gnome/reply_decoding.h"

namespace {

namespace gnome = platform::gnome;

struct MessageDeleter {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageDeleter>;

Message reply(const std::function<void(DBusMessageIter*)>& fill) {
  Message m(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
  dbus_message_set_reply_serial(m.get(), 1);
  DBusMessageIter iter;
  dbus_message_iter_init_append(m.get(), &iter);
  fill(&iter);
  return m;
}

template <typename T>
void put(DBusMessageIter* iter, int type, T value) {
  dbus_message_iter_append_basic(iter, type, &value);
}

// A window's struct: the five leading fields, then the given int32s (two, width and height, in a
// well-formed one).
void putWindowFields(DBusMessageIter* array, dbus_uint32_t type, dbus_int32_t layer,
                     bool minimized, bool onWorkspace, double opacity,
                     std::initializer_list<dbus_int32_t> sizes) {
  DBusMessageIter s;
  dbus_message_iter_open_container(array, DBUS_TYPE_STRUCT, nullptr, &s);
  put(&s, DBUS_TYPE_UINT32, type);
  put(&s, DBUS_TYPE_INT32, layer);
  put<dbus_bool_t>(&s, DBUS_TYPE_BOOLEAN, minimized);
  put<dbus_bool_t>(&s, DBUS_TYPE_BOOLEAN, onWorkspace);
  put(&s, DBUS_TYPE_DOUBLE, opacity);
  for (dbus_int32_t size : sizes) put(&s, DBUS_TYPE_INT32, size);
  dbus_message_iter_close_container(array, &s);
}

void putWindow(DBusMessageIter* array, dbus_uint32_t type, dbus_int32_t layer, bool minimized,
               bool onWorkspace, double opacity, dbus_int32_t w, dbus_int32_t h) {
  putWindowFields(array, type, layer, minimized, onWorkspace, opacity, {w, h});
}

void windowsOf(DBusMessageIter* iter, const char* element,
               const std::function<void(DBusMessageIter*)>& fill) {
  DBusMessageIter array;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, element, &array);
  fill(&array);
  dbus_message_iter_close_container(iter, &array);
}

// FocusedWindows' reply: the pid, then its windows.
Message focusedWindows(dbus_int32_t pid, const std::function<void(DBusMessageIter*)>& fill) {
  return reply([&](auto* i) {
    put(i, DBUS_TYPE_INT32, pid);
    windowsOf(i, "(uibbdii)", fill);
  });
}

TEST(GnomeDecoding, ReadsTheInterfacesReplies) {
  EXPECT_EQ(gnome::decodeVersion(reply([](auto* i) { put(i, DBUS_TYPE_UINT32, 3u); }).get()), 3u);

  Message pointer = reply([](auto* i) {
    put<dbus_bool_t>(i, DBUS_TYPE_BOOLEAN, TRUE);
    put<dbus_uint64_t>(i, DBUS_TYPE_UINT64, 9000000000ull);
  });
  auto reading = gnome::decodePointer(pointer.get());
  ASSERT_TRUE(reading);
  EXPECT_TRUE(reading->primaryDown);
  EXPECT_EQ(reading->dragCount, 9000000000ull);
}

TEST(GnomeDecoding, ReadsTheFocusedProcessWithItsWindows) {
  Message two = focusedWindows(77, [](auto* a) {
    putWindow(a, 0, 2, false, true, 0.75, 640, 480);
    putWindow(a, 7, 4, true, false, 1.0, -3, 20);
  });
  auto focused = gnome::decodeFocusedWindows(two.get());
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->pid, 77);
  const std::vector<gnome::ShellWindow>& list = focused->windows;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].type, 0u);
  EXPECT_EQ(list[0].stackLayer, 2);
  EXPECT_FALSE(list[0].minimized);
  EXPECT_TRUE(list[0].onActiveWorkspace);
  EXPECT_EQ(list[0].opacity, 0.75);
  EXPECT_EQ(list[0].width, 640);
  EXPECT_EQ(list[0].height, 480);
  EXPECT_EQ(list[1].type, 7u);
  EXPECT_EQ(list[1].stackLayer, 4);
  EXPECT_TRUE(list[1].minimized);
  EXPECT_FALSE(list[1].onActiveWorkspace);
  EXPECT_EQ(list[1].opacity, 1.0);
  EXPECT_EQ(list[1].width, -3);
  EXPECT_EQ(list[1].height, 20);

  // Nothing focused, and the extremes of each field, pass through as they came: what they mean is
  // the description's and the probe's to say.
  struct Case {
    const char* name;
    dbus_int32_t pid;
    std::size_t windows;
  };
  const Case cases[] = {{"nothing_focused", -1, 0}, {"pid_zero", 0, 0}, {"largest_pid", INT32_MAX, 1},
                        {"most_negative_pid", INT32_MIN, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = gnome::decodeFocusedWindows(focusedWindows(c.pid, [&](auto* a) {
                                             for (std::size_t k = 0; k < c.windows; ++k)
                                               putWindow(a, UINT32_MAX, INT32_MIN, true, true,
                                                         std::nan(""), INT32_MIN, INT32_MAX);
                                           }).get());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->pid, c.pid);
    ASSERT_EQ(got->windows.size(), c.windows);
    if (c.windows) {
      EXPECT_EQ(got->windows[0].type, UINT32_MAX);
      EXPECT_EQ(got->windows[0].stackLayer, INT32_MIN);
      EXPECT_TRUE(std::isnan(got->windows[0].opacity));
      EXPECT_EQ(got->windows[0].width, INT32_MIN);
      EXPECT_EQ(got->windows[0].height, INT32_MAX);
    }
  }
}

TEST(GnomeDecoding, PointerChangedSignalReadsLikeTheReply) {
  Message signal(dbus_message_new_signal("/org/desktopprobes/Shell", "org.desktopprobes.Shell1",
                                         "PointerChanged"));
  dbus_bool_t down = FALSE;
  dbus_uint64_t count = 3;
  dbus_message_append_args(signal.get(), DBUS_TYPE_BOOLEAN, &down, DBUS_TYPE_UINT64, &count,
                           DBUS_TYPE_INVALID);
  auto reading = gnome::decodePointer(signal.get());
  ASSERT_TRUE(reading);
  EXPECT_FALSE(reading->primaryDown);
  EXPECT_EQ(reading->dragCount, 3u);
}

// Anything but the exact signature, and every error reply, is no answer.
TEST(GnomeDecoding, RefusesWrongSignaturesAndErrors) {
  struct Case {
    const char* name;
    Message message;
  };
  Message error(dbus_message_new(DBUS_MESSAGE_TYPE_ERROR));
  dbus_message_set_error_name(error.get(), "org.desktopprobes.Error.Test");
  dbus_message_set_reply_serial(error.get(), 1);
  dbus_uint32_t one = 1;
  dbus_message_append_args(error.get(), DBUS_TYPE_UINT32, &one, DBUS_TYPE_INVALID);

  std::vector<Case> cases;
  cases.push_back({"empty", reply([](auto*) {})});
  cases.push_back({"string", reply([](auto* i) { put(i, DBUS_TYPE_STRING, "1"); })});
  cases.push_back({"int64", reply([](auto* i) { put<dbus_int64_t>(i, DBUS_TYPE_INT64, 1); })});
  cases.push_back({"two_values", reply([](auto* i) {
                     put(i, DBUS_TYPE_UINT32, 1u);
                     put(i, DBUS_TYPE_UINT32, 1u);
                   })});
  cases.push_back({"window_with_a_field_missing", reply([](auto* i) {
                     put(i, DBUS_TYPE_INT32, 77);
                     windowsOf(i, "(uibbdi)", [](auto* a) {
                       putWindowFields(a, 0, 2, false, true, 1.0, {640});
                     });
                   })});
  cases.push_back({"windows_as_ints", reply([](auto* i) {
                     put(i, DBUS_TYPE_INT32, 77);
                     windowsOf(i, "i", [](auto* a) { put(a, DBUS_TYPE_INT32, 5); });
                   })});
  cases.push_back({"pointer_as_int", reply([](auto* i) {
                     put<dbus_int32_t>(i, DBUS_TYPE_INT32, 1);
                     put<dbus_uint64_t>(i, DBUS_TYPE_UINT64, 1);
                   })});
  cases.push_back({"error_reply", std::move(error)});
  // FocusedWindows' reply in the shapes a wrong or hostile peer might send.
  cases.push_back({"pid_only", reply([](auto* i) { put(i, DBUS_TYPE_INT32, 77); })});
  cases.push_back({"windows_only", reply([](auto* i) {
                     windowsOf(i, "(uibbdii)", [](auto* a) {
                       putWindow(a, 0, 2, false, true, 1.0, 800, 600);
                     });
                   })});
  cases.push_back({"windows_before_pid", reply([](auto* i) {
                     windowsOf(i, "(uibbdii)", [](auto* a) {
                       putWindow(a, 0, 2, false, true, 1.0, 800, 600);
                     });
                     put(i, DBUS_TYPE_INT32, 77);
                   })});
  cases.push_back({"pid_as_uint32", reply([](auto* i) {
                     put(i, DBUS_TYPE_UINT32, 77u);
                     windowsOf(i, "(uibbdii)", [](auto*) {});
                   })});
  cases.push_back({"pid_as_string", reply([](auto* i) {
                     put(i, DBUS_TYPE_STRING, "77");
                     windowsOf(i, "(uibbdii)", [](auto*) {});
                   })});
  cases.push_back({"both_in_one_struct", reply([](auto* i) {
                     DBusMessageIter s;
                     dbus_message_iter_open_container(i, DBUS_TYPE_STRUCT, nullptr, &s);
                     put(&s, DBUS_TYPE_INT32, 77);
                     windowsOf(&s, "(uibbdii)", [](auto*) {});
                     dbus_message_iter_close_container(i, &s);
                   })});
  cases.push_back({"a_value_too_many", reply([](auto* i) {
                     put(i, DBUS_TYPE_INT32, 77);
                     windowsOf(i, "(uibbdii)", [](auto*) {});
                     put(i, DBUS_TYPE_INT32, 78);
                   })});
  cases.push_back({"window_with_a_field_too_many", reply([](auto* i) {
                     put(i, DBUS_TYPE_INT32, 77);
                     windowsOf(i, "(uibbdiii)", [](auto* a) {
                       putWindowFields(a, 0, 2, false, true, 1.0, {640, 480, 1});
                     });
                   })});
  cases.push_back({"windows_as_a_dictionary", reply([](auto* i) {
                     put(i, DBUS_TYPE_INT32, 77);
                     windowsOf(i, "{ii}", [](auto* a) {
                       DBusMessageIter e;
                       dbus_message_iter_open_container(a, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
                       put(&e, DBUS_TYPE_INT32, 640);
                       put(&e, DBUS_TYPE_INT32, 480);
                       dbus_message_iter_close_container(a, &e);
                     });
                   })});
  cases.push_back({"windows_in_a_variant", reply([](auto* i) {
                     put(i, DBUS_TYPE_INT32, 77);
                     DBusMessageIter v;
                     dbus_message_iter_open_container(i, DBUS_TYPE_VARIANT, "a(uibbdii)", &v);
                     windowsOf(&v, "(uibbdii)", [](auto* a) {
                       putWindow(a, 0, 2, false, true, 1.0, 800, 600);
                     });
                     dbus_message_iter_close_container(i, &v);
                   })});
  Message focusedError(dbus_message_new(DBUS_MESSAGE_TYPE_ERROR));
  dbus_message_set_error_name(focusedError.get(), "org.freedesktop.DBus.Error.UnknownMethod");
  dbus_message_set_reply_serial(focusedError.get(), 1);
  {
    DBusMessageIter i;
    dbus_message_iter_init_append(focusedError.get(), &i);
    put(&i, DBUS_TYPE_INT32, 77);
    windowsOf(&i, "(uibbdii)", [](auto* a) { putWindow(a, 0, 2, false, true, 1.0, 800, 600); });
  }
  cases.push_back({"error_shaped_like_the_answer", std::move(focusedError)});
  Message call(dbus_message_new_method_call(nullptr, "/org/desktopprobes/Shell",
                                            "org.desktopprobes.Shell1", "FocusedWindows"));
  {
    DBusMessageIter i;
    dbus_message_iter_init_append(call.get(), &i);
    put(&i, DBUS_TYPE_INT32, 77);
    windowsOf(&i, "(uibbdii)", [](auto*) {});
  }
  cases.push_back({"a_call_not_a_reply", std::move(call)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(gnome::decodeVersion(c.message.get()).has_value());
    EXPECT_FALSE(gnome::decodeFocusedWindows(c.message.get()).has_value());
    EXPECT_FALSE(gnome::decodePointer(c.message.get()).has_value());
  }
  EXPECT_FALSE(gnome::decodeVersion(nullptr).has_value());
  EXPECT_FALSE(gnome::decodeFocusedWindows(nullptr).has_value());
}

}  // namespace
