// The companion's copy: the entry the Shell needs, into our folder only, refusing what is not
// ours and versions no entry serves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sightcheck/companion_copy.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kUuid = "desktop-probes@desktopprobes.org";

std::string contentOf(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CompanionCopy : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("sightcheck-copy." + std::to_string(getpid()));
    fs::remove_all(root);
    shipped = root / "shipped";
    data = root / "data";
    writeEntry("legacy", R"("43", "44")", "legacy code");
    writeEntry("module", R"("45", "46", "50")", "module code");
    target = data / "gnome-shell/extensions" / kUuid;
  }
  void TearDown() override { fs::remove_all(root); }
  void writeEntry(const char* flavor, const char* versions, const char* code) {
    fs::path folder = shipped / flavor / kUuid;
    fs::create_directories(folder);
    std::ofstream(folder / "metadata.json")
        << "{\"uuid\": \"" << kUuid << "\", \"shell-version\": [" << versions << "]}";
    std::ofstream(folder / "extension.js") << code;
  }
  sightcheck::CopyOutcome copy(const std::string& version) {
    return sightcheck::copyCompanion(shipped.string(), version, data.string());
  }
  fs::path root, shipped, data, target;
};

TEST_F(CompanionCopy, CopiesTheEntryTheShellLoads) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"43.9", "legacy"}, {"44.1", "legacy"}, {"46.rc", "module"}, {"50.5", "module"}};
  for (const auto& [version, entry] : cases) {
    SCOPED_TRACE(version);
    fs::remove_all(data);
    sightcheck::CopyOutcome out = copy(version);
    EXPECT_EQ(out.refused, "");
    EXPECT_EQ(out.entry, entry);
    EXPECT_EQ(out.path, target.string());
    EXPECT_TRUE(out.changed);
    EXPECT_EQ(contentOf(target / "extension.js"), entry + " code");
    EXPECT_EQ(contentOf(target / "metadata.json"),
              contentOf(shipped / entry / kUuid / "metadata.json"));
  }
}

TEST_F(CompanionCopy, ASecondRunChangesNothingAndAnUpdateReplacesFiles) {
  ASSERT_EQ(copy("43.9").refused, "");
  EXPECT_FALSE(copy("43.9").changed);
  // The Shell upgraded: the other entry replaces this one in the same folder.
  sightcheck::CopyOutcome out = copy("45.0");
  EXPECT_TRUE(out.changed);
  EXPECT_EQ(contentOf(target / "extension.js"), "module code");
}

TEST_F(CompanionCopy, RefusesAVersionNoEntryServes) {
  for (const char* version : {"42.9", "51.0", "3.38.4", ""}) {
    SCOPED_TRACE(version);
    sightcheck::CopyOutcome out = copy(version);
    EXPECT_EQ(out.refused, "unsupported-gnome-shell");
    EXPECT_NE(out.message.find("43, 44, 45, 46, 50"), std::string::npos) << out.message;
    EXPECT_FALSE(fs::exists(data));
  }
}

TEST_F(CompanionCopy, NothingShipped) {
  fs::remove_all(shipped);
  EXPECT_EQ(copy("43.9").refused, "no-shipped-extension");
}

TEST_F(CompanionCopy, NeverTouchesAFolderThatIsNotOurs) {
  fs::path elsewhere = root / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "keep") << "mine";
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a_link_to_a_folder", [&] { fs::create_directory_symlink(elsewhere, target); }},
      {"a_dangling_link", [&] { fs::create_symlink(root / "nowhere", target); }},
      {"a_file", [&] { std::ofstream(target) << "a file"; }},
      {"a_folder_of_something_else", [&] {
         fs::create_directories(target);
         std::ofstream(target / "notes.txt") << "mine";
       }},
      {"another_extensions_metadata", [&] {
         fs::create_directories(target);
         std::ofstream(target / "metadata.json")
             << R"({"uuid": "other@x.org", "shell-version": ["43"]})";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data);
    fs::create_directories(target.parent_path());
    c.make();
    sightcheck::CopyOutcome out = copy("43.9");
    EXPECT_EQ(out.refused, "not-our-folder");
    EXPECT_FALSE(fs::exists(elsewhere / "extension.js"));
    EXPECT_FALSE(fs::exists(root / "nowhere"));
    EXPECT_EQ(contentOf(elsewhere / "keep"), "mine");
  }
}

TEST_F(CompanionCopy, ReplacesALinkInOurFolderWithoutWritingThroughIt) {
  ASSERT_EQ(copy("43.9").refused, "");
  fs::path outside = root / "outside.js";
  std::ofstream(outside) << "not ours";
  fs::remove(target / "extension.js");
  fs::create_symlink(outside, target / "extension.js");
  EXPECT_EQ(copy("43.9").refused, "");
  EXPECT_FALSE(fs::is_symlink(target / "extension.js"));
  EXPECT_EQ(contentOf(target / "extension.js"), "legacy code");
  EXPECT_EQ(contentOf(outside), "not ours");
}

TEST_F(CompanionCopy, WithoutAHome) {
  EXPECT_EQ(sightcheck::copyCompanion(shipped.string(), "43.9", "").refused, "no-home");
}

}  // namespace
