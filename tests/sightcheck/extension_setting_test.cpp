// The shell's extension lists in gsettings' text: read only when exactly understood, and
// written back so gsettings reads the same list.
#include <gtest/gtest.h>

#include "sightcheck/extension_setting.h"

namespace {

using sightcheck::formatStringList;
using sightcheck::parseStringList;
using List = std::vector<std::string>;

TEST(ExtensionSetting, ReadsGsettingsLists) {
  const std::vector<std::pair<std::string, List>> cases = {
      {"@as []\n", {}},
      {"[]", {}},
      {"['a@b.org']\n", {"a@b.org"}},
      {"['a@b.org', 'c@d.org']", {"a@b.org", "c@d.org"}},
      {"[\"it's@x.org\", 'q\\'s@y.org']", {"it's@x.org", "q's@y.org"}},
  };
  for (const auto& [text, list] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseStringList(text), list);
  }
}

TEST(ExtensionSetting, RefusesWhatItDoesNotUnderstand) {
  for (const char* text : {"", "nothing", "['a'", "['a' 'b']", "['a',]", "[1, 2]", "['a'] x",
                           "['\\u0041']", "@as"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseStringList(text));
  }
}

TEST(ExtensionSetting, WritesWhatItReadsBack) {
  const List list = {"desktop-probes@desktopprobes.org", "it's@x.org", "back\\slash@y.org"};
  EXPECT_EQ(formatStringList({}), "[]");
  EXPECT_EQ(parseStringList(formatStringList(list)), list);
}

}  // namespace
