// Reading the KWin script's JSON answer: the shape it writes reads back, and anything else
// (another token, a wrong type, a missing key, a value out of range, text that is no JSON) is no
// answer at all.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/kwin/answer_decoding.h"

namespace {

using nlohmann::json;

const std::string kToken = "00112233445566778899aabbccddeeff";

json window() {
  return {{"normalWindow", true}, {"dialog", false},       {"dock", false},
          {"splash", false},      {"utility", false},      {"toolbar", false},
          {"menu", false},        {"notification", false}, {"popupWindow", false},
          {"keepAbove", false},   {"keepBelow", true},     {"minimized", false},
          {"onDesktop", true},    {"onActivity", false},   {"opacity", 0.75},
          {"width", 800},         {"height", 600.5}};
}

json answer() { return {{"token", kToken}, {"pid", 1234}, {"windows", {window(), window()}}}; }

TEST(KwinDecoding, TheScriptsShapeReadsBack) {
  auto decoded = kwin::decodeAnswer(answer().dump(), kToken);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pid, 1234);
  ASSERT_EQ(decoded->windows.size(), 2u);
  const kwin::KwinWindow& w = decoded->windows[0];
  EXPECT_TRUE(w.normalWindow);
  EXPECT_FALSE(w.dialog);
  EXPECT_TRUE(w.keepBelow);
  EXPECT_TRUE(w.onDesktop);
  EXPECT_FALSE(w.onActivity);
  EXPECT_EQ(w.opacity, 0.75);
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600.5);
}

struct Change {
  const char* name;
  void (*apply)(json&);
  bool accepted;
};

TEST(KwinDecoding, OnlyTheExactShapeWithOurTokenIsAnAnswer) {
  const Change cases[] = {
      {"no_window", [](json& a) { a["windows"] = json::array(); }, true},
      {"no_process", [](json& a) { a["pid"] = 0, a["windows"] = json::array(); }, true},
      {"opacity_null", [](json& a) { a["windows"][0]["opacity"] = nullptr; }, true},
      {"extra_keys", [](json& a) { a["caption"] = "x", a["windows"][0]["x"] = 1; }, true},
      {"opacity_zero_and_one",
       [](json& a) { a["windows"][0]["opacity"] = 0, a["windows"][1]["opacity"] = 1; }, true},
      {"other_token", [](json& a) { a["token"] = "ffeeddccbbaa99887766554433221100"; }, false},
      {"token_prefix", [](json& a) { a["token"] = kToken.substr(0, 8); }, false},
      {"token_not_string", [](json& a) { a["token"] = 1; }, false},
      {"token_missing", [](json& a) { a.erase("token"); }, false},
      {"pid_missing", [](json& a) { a.erase("pid"); }, false},
      {"pid_string", [](json& a) { a["pid"] = "1234"; }, false},
      {"pid_fraction", [](json& a) { a["pid"] = 12.5; }, false},
      {"pid_negative", [](json& a) { a["pid"] = -1; }, false},
      {"pid_past_int32", [](json& a) { a["pid"] = 2147483648LL; }, false},
      {"pid_huge_unsigned", [](json& a) { a["pid"] = 18446744073709551615ULL; }, false},
      {"windows_missing", [](json& a) { a.erase("windows"); }, false},
      {"windows_object", [](json& a) { a["windows"] = json::object(); }, false},
      {"window_not_object", [](json& a) { a["windows"][1] = 5; }, false},
      {"flag_number", [](json& a) { a["windows"][0]["minimized"] = 0; }, false},
      {"flag_string", [](json& a) { a["windows"][1]["dock"] = "false"; }, false},
      {"flag_missing", [](json& a) { a["windows"][0].erase("onDesktop"); }, false},
      {"opacity_missing", [](json& a) { a["windows"][0].erase("opacity"); }, false},
      {"opacity_string", [](json& a) { a["windows"][0]["opacity"] = "1"; }, false},
      {"opacity_above_one", [](json& a) { a["windows"][0]["opacity"] = 1.5; }, false},
      {"opacity_negative", [](json& a) { a["windows"][0]["opacity"] = -0.1; }, false},
      {"width_negative", [](json& a) { a["windows"][0]["width"] = -1; }, false},
      {"width_huge", [](json& a) { a["windows"][0]["width"] = 1e300; }, false},
      {"height_past_int32", [](json& a) { a["windows"][1]["height"] = 2147483648.0; }, false},
      {"width_string", [](json& a) { a["windows"][0]["width"] = "800"; }, false},
      {"height_missing", [](json& a) { a["windows"][0].erase("height"); }, false},
      {"root_array", [](json& a) { a = json::array({a}); }, false},
  };
  for (const Change& c : cases) {
    SCOPED_TRACE(c.name);
    json a = answer();
    c.apply(a);
    EXPECT_EQ(kwin::decodeAnswer(a.dump(), kToken).has_value(), c.accepted);
  }
}

TEST(KwinDecoding, TextThatIsNoJsonIsNoAnswer) {
  const std::string good = answer().dump();
  const std::string texts[] = {
      "",
      "{",
      "null",
      good.substr(0, good.size() - 1),
      good + "x",
      std::string(100000, '[') + std::string(100000, ']'),
      "{\"token\":\"" + kToken + "\",\"pid\":NaN,\"windows\":[]}",
      std::string("{\"token\":\"\xff\xfe\",\"pid\":1,\"windows\":[]}"),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_FALSE(kwin::decodeAnswer(text, kToken));
  }
}

TEST(KwinDecoding, AnEmptyTokenAcceptsNothing) {
  json a = answer();
  a["token"] = "";
  EXPECT_FALSE(kwin::decodeAnswer(a.dump(), ""));
}

}  // namespace
