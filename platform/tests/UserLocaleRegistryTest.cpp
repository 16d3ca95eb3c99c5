/*
 * Checks how the user's locale and registry values are found from environment variables and JSON
 * files. Each test first points XDG_DATA_HOME at a fresh folder, then writes files into its Orvane
 * subfolder or changes variables between calls. Later calls must see those changes within the same
 * process, so a result cached from the first call would fail here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/locale/UserLocale.h"
#include "platform/registry/Registry.h"

namespace {

// A fresh data root with an optional platform.json; removed afterwards.
class LayerRoot {
 public:
  // The variable applies to the whole process, so a second object alive at the same time would
  // redirect the first one's lookups.
  LayerRoot() {
    root_ = std::filesystem::temp_directory_path() / ("layer-" + std::to_string(::getpid()) + "-" + std::to_string(n_++));
    std::filesystem::create_directories(root_ / "Orvane");
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  ~LayerRoot() { std::filesystem::remove_all(root_); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(root_ / "Orvane" / name) << text;
  }
  std::filesystem::path root_;
  // Keeps folder names apart when one process makes several objects.
  static inline int n_ = 0;
};

}  // namespace

TEST(UserLocale, FromThePosixLocale) {
  LayerRoot root;
  struct Case { const char* posix; const char* language; const char* country; const char* codePage; const char* name; };
  // Only the first row names Case; the list takes its element type from it. The code page follows
  // language and country, not the encoding suffix: ru_RU.KOI8-R still gives 1251, and zh gives 950
  // for TW and HK but 936 for SG or no country. A malformed language such as "x1" empties every
  // field, the country included.
  for (const Case& c : {Case{"ja_JP.UTF-8", "ja", "JP", "932", "ja-JP"}, {"zh_TW.UTF-8", "zh", "TW", "950", "zh-TW"},
                        {"zh_HK", "zh", "HK", "950", "zh-HK"}, {"zh_SG.GB18030", "zh", "SG", "936", "zh-SG"},
                        {"zh", "zh", "", "936", "zh"}, {"nb_NO.UTF-8", "nb", "NO", "1252", "nb-NO"},
                        {"hr_HR", "hr", "HR", "1250", "hr-HR"}, {"ru_RU.KOI8-R", "ru", "RU", "1251", "ru-RU"},
                        {"de_DE@euro", "de", "DE", "1252", "de-DE"}, {"C.UTF-8", "", "", "", ""}, {"POSIX", "", "", "", ""},
                        {"", "", "", "", ""}, {"x1_ZZ", "", "", "", ""}}) {
    // Both outrank LANG, so values inherited from the caller's environment would hide the case
    // under test.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", c.posix, 1);
    const auto info = platform::locale::userLocaleInfo();
    EXPECT_EQ(info.language, c.language) << c.posix;
    EXPECT_EQ(info.country, c.country) << c.posix;
    EXPECT_EQ(info.ansiCodePage, c.codePage) << c.posix;
    EXPECT_EQ(platform::locale::windowsLocaleName(info), c.name) << c.posix;
  }
  // Adds one source at a time, each outranking those before it: LANG, LC_MESSAGES, LC_ALL, then
  // the locale in platform.json. The last gives 949 while LC_ALL still says sv_SE.
  setenv("LANG", "en_US.UTF-8", 1);
  setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
  EXPECT_EQ(platform::locale::userLocaleInfo().language, "fr");
  setenv("LC_ALL", "sv_SE.UTF-8", 1);
  EXPECT_EQ(platform::locale::userLocaleInfo().country, "SE");
  root.write("platform.json", R"({"locale":"ko_KR"})");
  EXPECT_EQ(platform::locale::userLocaleInfo().ansiCodePage, "949");
  // Variables outlive the test, and these two would override LANG for whatever runs next.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
}

TEST(Registry, ValuesFromTheRegistryFile) {
  LayerRoot root;
  // No registry file exists yet: that is an absent value, not an error.
  EXPECT_EQ(platform::registry::readString(platform::registry::Root::LocalMachine, "SOFTWARE\\A", "Path"), std::nullopt);
  root.write("registry.json", R"({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Editor": {"InstallPath": "/opt/editor", "n": 5}})");
  // Key path and value name match regardless of case.
  EXPECT_EQ(platform::registry::readString(platform::registry::Root::LocalMachine, "software\\orvane\\editor", "installpath"), "/opt/editor");
  // The value exists but is a number, so it does not count as a string.
  EXPECT_EQ(platform::registry::readString(platform::registry::Root::LocalMachine, "SOFTWARE\\Orvane\\Editor", "n"), std::nullopt);
  EXPECT_EQ(platform::registry::readString(platform::registry::Root::CurrentUser, "SOFTWARE\\Orvane\\Editor", "InstallPath"), std::nullopt);
  root.write("other.json", R"({"HKEY_LOCAL_MACHINE\\K": {"V": "elsewhere"}})");
  // Names another file in place of registry.json. Key K exists only there, so finding it proves
  // the switch.
  root.write("platform.json", R"({"registryFile":")" + (root.root_ / "Orvane" / "other.json").string() + "\"}");
  EXPECT_EQ(platform::registry::readString(platform::registry::Root::LocalMachine, "K", "V"), "elsewhere");
}
