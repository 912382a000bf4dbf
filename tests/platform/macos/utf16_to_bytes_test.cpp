// The macOS backend's text conversion: UTF-8 for good text, bad text kept so the probe refuses it.
#include "platform/macos/utf16_to_bytes.h"

#include <gtest/gtest.h>

#include <string>

#include "activeprobe/report_line.h"

namespace {

struct Case {
  const char* name;
  std::u16string units;
  std::string bytes;
  bool validUtf8;
};

TEST(Utf16ToBytes, KeepsEveryUnit) {
  const Case cases[] = {
      {"empty", u"", "", true},
      {"ascii_path", u"/Applications/Example.app", "/Applications/Example.app", true},
      {"two_byte", u"caf\u00e9", "caf\xc3\xa9", true},
      {"three_byte", u"\u20ac", "\xe2\x82\xac", true},
      {"last_bmp", u"\uffff", "\xef\xbf\xbf", true},
      {"surrogate_pair", u"\U0001F600", "\xf0\x9f\x98\x80", true},
      {"highest_pair", u"\U0010FFFF", "\xf4\x8f\xbf\xbf", true},
      {"embedded_nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3), true},
      {"lone_high",
       u"a\xd800"
       "b",
       "a\xed\xa0\x80"
       "b",
       false},
      {"lone_low", u"\xdc00", "\xed\xb0\x80", false},
      {"high_at_end", u"x\xdbff", "x\xed\xaf\xbf", false},
      {"low_before_high", u"\xdc00\xd800", "\xed\xb0\x80\xed\xa0\x80", false},
      {"pair_after_lone_high", u"\xd800\xd83d\xde00", "\xed\xa0\x80\xf0\x9f\x98\x80", false},
  };
  for (const Case& c : cases) {
    std::string bytes = platform::utf16ToBytes(c.units);
    EXPECT_EQ(bytes, c.bytes) << c.name;
    // The probe prints nothing for a path that is not UTF-8; a lone surrogate must reach it so.
    EXPECT_EQ(isValidUtf8(bytes), c.validUtf8) << c.name;
  }
}

}  // namespace
