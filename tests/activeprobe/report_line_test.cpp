// The report line's JSON: compact, every "/" escaped, control characters escaped, UTF-8 checked.
#include <gtest/gtest.h>

#include <string>

#include "activeprobe/report_line.h"

using platform::Value;

namespace {

std::string encodedPath(const std::string& path) {
  auto text = encodeJson(Value(path));
  return text ? *text : "<none>";
}

TEST(EncodeJson, EscapesStringsAsHostsExpect) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"/Applications/Example.app", R"("\/Applications\/Example.app")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"tab\there", R"("tab\there")"},
      {"nl\nret\rbs\bff\f", R"("nl\nret\rbs\bff\f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"/tmp/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"\\/tmp\\/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"with space", R"("with space")"},
  };
  for (auto& c : cases) EXPECT_EQ(encodedPath(c.in), c.out) << c.in;
}

TEST(EncodeJson, WritesTheReportCompactly) {
  Value report(Value::Dict{{"path", "/usr/bin/xterm"}, {"shown", true}});
  EXPECT_EQ(encodeJson(report), R"({"path":"\/usr\/bin\/xterm","shown":true})");
  Value empty(Value::Dict{{"shown", false}, {"path", ""}});
  EXPECT_EQ(encodeJson(empty), R"({"path":"","shown":false})");
}

TEST(EncodeJson, RefusesWhatJsonCannotSay) {
  EXPECT_FALSE(encodeJson(Value::other()));
  EXPECT_FALSE(encodeJson(Value(Value::Dict{{"x", Value::other()}})));
  EXPECT_FALSE(encodeJson(Value(std::numeric_limits<double>::infinity())));
  EXPECT_EQ(encodeJson(Value(Value::List{Value(1), Value(-2), Value(0.5)})), "[1,-2,0.5]");
}

TEST(IsValidUtf8, AcceptsUtf8AndNothingElse) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii /path", true},
      {"caf\xc3\xa9", true},
      {"\xe2\x82\xac", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xf4\x8f\xbf\xbf", true},           // U+10FFFF
      {"\xff", false},                       // never a UTF-8 byte
      {"\xc3", false},                       // truncated
      {"\xe2\x82", false},                   // truncated
      {"\xc0\xaf", false},                   // overlong "/"
      {"\xe0\x80\xaf", false},               // overlong
      {"\xed\xa0\x80", false},               // surrogate U+D800
      {"\xf4\x90\x80\x80", false},           // past U+10FFFF
      {"\x80", false},                       // lone continuation
      {"ok\xc3(", false},                    // bad continuation
      {std::string("a\0b", 3), true},
  };
  for (auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
