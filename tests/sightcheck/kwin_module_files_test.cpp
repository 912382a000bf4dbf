// Finding our KWin module on disk: its file where KWin loads plugins from, and the user's kwinrc
// read strictly (KConfig's syntax, hostile texts and files read as nothing).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sightcheck/kwin_module.h"

namespace {

namespace fs = std::filesystem;
using sightcheck::kwinModuleEnabledSetting;

struct RcCase {
  const char* name;
  std::string text;
  std::optional<bool> enabled;
};

TEST(Kwinrc, ReadsTheModulesSettingAsKconfigDoes) {
  const std::vector<RcCase> cases = {
      {"off", "[Plugins]\ndesktopprobesEnabled=false\n", false},
      {"on", "[Plugins]\ndesktopprobesEnabled=true\n", true},
      {"KConfig's other words", "[Plugins]\ndesktopprobesEnabled = Off\n", false},
      {"yes", "[Plugins]\ndesktopprobesEnabled=yes", true},
      {"zero", "[Plugins]\r\ndesktopprobesEnabled=0\r\n", false},
      {"among other groups and keys",
       "# set by hand\n[Compositing]\ndesktopprobesEnabled=true\n\n[Plugins]\n"
       "blurEnabled=false\ndesktopprobesEnabled=false\n[Windows]\nFocusPolicy=ClickToFocus\n",
       false},
      {"with KConfig's flag", "[Plugins]\ndesktopprobesEnabled[$i]=false\n", false},
      {"after the immutable mark", "[Plugins]\n[$i]\ndesktopprobesEnabled=false\n", false},
      {"the same twice", "[Plugins]\ndesktopprobesEnabled=false\ndesktopprobesEnabled=off\n",
       false},
      {"no such key", "[Plugins]\nblurEnabled=false\n", std::nullopt},
      {"in another group", "[Effect-desktopprobes]\ndesktopprobesEnabled=false\n", std::nullopt},
      {"in a subgroup", "[Plugins][Sub]\ndesktopprobesEnabled=false\n", std::nullopt},
      {"before any group", "desktopprobesEnabled=false\n[Plugins]\n", std::nullopt},
      {"another key's prefix", "[Plugins]\ndesktopprobesEnabledX=false\n", std::nullopt},
      {"empty", "", std::nullopt},
      // Hostile or broken: never a claim.
      {"two values", "[Plugins]\ndesktopprobesEnabled=false\ndesktopprobesEnabled=true\n",
       std::nullopt},
      {"not a boolean", "[Plugins]\ndesktopprobesEnabled=maybe\n", std::nullopt},
      {"empty value", "[Plugins]\ndesktopprobesEnabled=\n", std::nullopt},
      {"a NUL", std::string("[Plugins]\ndesktopprobesEnabled=false\0\n", 38), std::nullopt},
      {"not UTF-8", "[Plugins]\n\xff\xfe=1\ndesktopprobesEnabled=false\n", std::nullopt},
  };
  for (const RcCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kwinModuleEnabledSetting(c.text), c.enabled);
  }
}

class KwinModuleOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("sightcheck-kwin." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  fs::path dir;
};

TEST_F(KwinModuleOnDisk, ReadsKwinrcFromTheUsersConfigOnlyWhenItIsASmallFile) {
  const fs::path rc = dir / "kwinrc";
  EXPECT_EQ(sightcheck::kwinModuleEnabledSettingAt(rc.string()), std::nullopt) << "missing";
  write(rc, "[Plugins]\ndesktopprobesEnabled=false\n");
  EXPECT_EQ(sightcheck::kwinModuleEnabledSettingAt(rc.string()), false);
  fs::create_symlink(rc, dir / "linked");
  EXPECT_EQ(sightcheck::kwinModuleEnabledSettingAt((dir / "linked").string()), false);
  write(rc, "[Plugins]\ndesktopprobesEnabled=false\n" + std::string(1024 * 1024, '#'));
  EXPECT_EQ(sightcheck::kwinModuleEnabledSettingAt(rc.string()), std::nullopt) << "too big";
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(sightcheck::kwinModuleEnabledSettingAt((dir / "fifo").string()), std::nullopt);
  fs::create_directory(dir / "folder");
  EXPECT_EQ(sightcheck::kwinModuleEnabledSettingAt((dir / "folder").string()), std::nullopt);
  EXPECT_EQ(sightcheck::kwinModuleEnabledSettingAt(""), std::nullopt);
}

TEST_F(KwinModuleOnDisk, FindsTheUsersKwinrcAsKconfigDoes) {
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  const std::string keptConfig = oldConfig ? oldConfig : "", keptHome = oldHome ? oldHome : "";
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/elsewhere", 1);
  EXPECT_EQ(sightcheck::userKwinrcPath(), "/elsewhere/kwinrc");
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(sightcheck::userKwinrcPath(), "/home/someone/.config/kwinrc");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(sightcheck::userKwinrcPath(), "/home/someone/.config/kwinrc");
  unsetenv("HOME");
  EXPECT_EQ(sightcheck::userKwinrcPath(), "");
  oldConfig ? setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  oldHome ? setenv("HOME", keptHome.c_str(), 1) : unsetenv("HOME");
}

TEST_F(KwinModuleOnDisk, FindsTheModuleFileWhereEitherKwinGenerationLoadsIt) {
  const std::vector<std::string> folders = {(dir / "a").string(), (dir / "b").string()};
  EXPECT_FALSE(sightcheck::kwinModuleFileIn(folders));
  write(dir / "b/kwin/plugins/other.so", "");
  fs::create_directories(dir / "a/kwin/plugins/desktopprobes.so");  // a folder, not the module
  EXPECT_FALSE(sightcheck::kwinModuleFileIn(folders));
  write(dir / "b/kwin/plugins/desktopprobes.so", "");
  EXPECT_TRUE(sightcheck::kwinModuleFileIn(folders)) << "KWin 6";
  fs::remove(dir / "b/kwin/plugins/desktopprobes.so");
  write(dir / "b/kwin/effects/plugins/desktopprobes.so", "");
  EXPECT_TRUE(sightcheck::kwinModuleFileIn(folders)) << "KWin 5";

  const char* old = std::getenv("QT_PLUGIN_PATH");
  const std::string kept = old ? old : "";
  setenv("QT_PLUGIN_PATH", ("relative::" + (dir / "a").string()).c_str(), 1);
  const std::vector<std::string> found = sightcheck::kwinPluginFolders();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), (dir / "a").string()) << "QT_PLUGIN_PATH first, relative entries dropped";
  EXPECT_NE(std::find(found.begin(), found.end(), "/usr/lib/qt6/plugins"), found.end());
  old ? setenv("QT_PLUGIN_PATH", kept.c_str(), 1) : unsetenv("QT_PLUGIN_PATH");
}

}  // namespace
