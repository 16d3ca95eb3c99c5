/*
 * Checks the choice of localized font names, the list of installed faces, and the system facts
 * with their override from a settings file. The system tests point XDG_DATA_HOME at a temporary
 * folder and rewrite the file between calls, so a change has to show at once. The version text set
 * by a call is state of the process and is put back after each of these tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/fonts/FontCatalog.h"
#include "platform/system/SystemInfo.h"

namespace {

using platform::fonts::FontFace;
using platform::fonts::pickLocalizedName;

TEST(FontCatalog, PicksLocaleThenEnglishThenFirst) {
  FontFace face{"Mincho", {{"en", "Mincho"}, {"ja", "明朝"}, {"zh-tw", "明體"}}};
  struct Case { const char* locale; const char* name; };
  // Tags match without regard to case, so zh-TW finds zh-tw. A region that has no entry falls back
  // to its language, as ja-JP does to ja, and ko-KR finds neither and takes the English name.
  for (const Case& c : {Case{"ja-JP", "明朝"}, Case{"JA", "明朝"}, Case{"zh-TW", "明體"}, Case{"ko-KR", "Mincho"},
                        Case{"", "Mincho"}}) {
    EXPECT_EQ(pickLocalizedName(face, c.locale), c.name) << c.locale;
  }
  FontFace noEnglish{"Gothic", {{"ko", "고딕"}, {"ja", "ゴシック"}}};
  EXPECT_EQ(pickLocalizedName(noEnglish, "fr-FR"), "ゴシック");  // first by tag
  // A face without localized names gives an empty text and not its own faceName.
  EXPECT_EQ(pickLocalizedName(FontFace{"Bare", {}}, "en-US"), "");
}

TEST(FontCatalog, InstalledFacesAreSortedAndUnique) {
  auto faces = platform::fonts::installedFaces();
  // A strict comparison of neighbours proves the order and the absence of duplicates in one pass.
  // With no fonts installed the loop does not run.
  for (size_t i = 1; i < faces.size(); ++i) EXPECT_LT(faces[i - 1].faceName, faces[i].faceName);
}

class SystemInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("sysinfo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "Orvane");
    // The old value is copied before setenv can invalidate it. An empty text stands for unset, so
    // TearDown removes the variable in that case.
    old_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (old_.empty()) ::unsetenv("XDG_DATA_HOME"); else ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    platform::system::setOSVersionString("10.0");
    std::filesystem::remove_all(root_);
  }
  void writeSettings(const std::string& text) { std::ofstream(root_ / "Orvane" / "platform.json") << text; }
  std::filesystem::path root_;
  std::string old_;
};

TEST_F(SystemInfoTest, VersionTextsComeFromSettingsElseDefaults) {
  EXPECT_EQ(platform::system::osVersionString(), "10.0");
  EXPECT_EQ(platform::system::patchVersionString(), "0.0");
  // The settings file comes first, then the text set here, then the default. With the file saying
  // 6.3 that value wins, and once the file is no longer valid JSON the answer is 6.1 again and not
  // 10.0.
  platform::system::setOSVersionString("6.1");
  EXPECT_EQ(platform::system::osVersionString(), "6.1");
  writeSettings(R"({"system":{"osVersion":"6.3","patchVersion":"1.0","osBuildNumber":"9600"}})");
  EXPECT_EQ(platform::system::osVersionString(), "6.3");
  EXPECT_EQ(platform::system::patchVersionString(), "1.0");
  EXPECT_EQ(platform::system::buildNumberString(), "9600");
  writeSettings("not json");
  EXPECT_EQ(platform::system::osVersionString(), "6.1");
}

TEST_F(SystemInfoTest, HostFacts) {
  EXPECT_FALSE(platform::system::machine().empty());
  std::string build = platform::system::buildNumberString();
  // Finds the first character that is not a digit. An empty build number passes too.
  EXPECT_EQ(build.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_GT(platform::system::physicalMemoryBytes().value_or(0), 0u);
  EXPECT_TRUE(platform::system::freeDiskBytes(root_.string()).has_value());
  EXPECT_FALSE(platform::system::freeDiskBytes("/no/such/folder").has_value());
}

}  // namespace
