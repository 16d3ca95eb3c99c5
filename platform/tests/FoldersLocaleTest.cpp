/*
 * Checks how user folders and the paper size are derived from environment variables, the user-dirs
 * file and locale names. Each test sets the variables it needs and then calls the functions, which
 * have to see the new values on every call. The environment belongs to the whole process and is
 * mostly left changed, so a test has to set or clear what it depends on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/folders/KnownFolders.h"
#include "platform/locale/PaperSize.h"
#include "platform/locale/PosixLocale.h"

namespace {
// A null value removes the variable, which is a different case from setting it to an empty text.
void setOrUnset(const char* var, const char* value) {
  if (value) setenv(var, value, 1);
  else unsetenv(var);
}
}  // namespace

TEST(KnownFolders, XdgVariablesCountOnlyWhenAbsolute) {
  setenv("HOME", "/home/u", 1);
  setOrUnset("XDG_DATA_HOME", nullptr);
  // A relative path does not count, so the cache falls back to .cache below HOME. The config
  // folder does not exist, which keeps a user-dirs file of the machine from deciding the documents
  // folder.
  setOrUnset("XDG_CACHE_HOME", "relative/cache");
  setOrUnset("XDG_CONFIG_HOME", "/nonexistent-config");
  setOrUnset("XDG_DOCUMENTS_DIR", nullptr);
  EXPECT_EQ(platform::folders::roamingAppData(), "/home/u/.local/share");
  EXPECT_EQ(platform::folders::localAppData(), "/home/u/.cache");
  EXPECT_EQ(platform::folders::localTemp(), "/home/u/.cache/Temp");
  EXPECT_EQ(platform::folders::documents(), "/home/u/Documents");
  setenv("XDG_DATA_HOME", "/data", 1);
  setenv("XDG_CACHE_HOME", "/cache", 1);
  setenv("XDG_DOCUMENTS_DIR", "/docs", 1);
  EXPECT_EQ(platform::folders::roamingAppData(), "/data");
  EXPECT_EQ(platform::folders::localTemp(), "/cache/Temp");
  EXPECT_EQ(platform::folders::documents(), "/docs");
}

TEST(KnownFolders, UserDirsFileNamesTheUserFolders) {
  const auto config = std::filesystem::temp_directory_path() / ("cfg-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  // One entry starts with $HOME, which has to be expanded to /home/u, and the other is absolute
  // and taken as it is. Both variables are cleared below so that the file decides.
  std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                           << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                           << "XDG_PICTURES_DIR=\"/srv/pictures\"\n";
  setenv("HOME", "/home/u", 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  unsetenv("XDG_PICTURES_DIR");
  EXPECT_EQ(platform::folders::documents(), "/home/u/Dokumente");
  EXPECT_EQ(platform::folders::pictures(), "/srv/pictures");
  std::filesystem::remove_all(config);
}

TEST(KnownFolders, NoHomeMeansNoFolderRatherThanTheRoot) {
  // An empty, a relative and a root HOME are each unusable. Plain joining would turn "/" into
  // "/.local/share", which the check below excludes.
  for (const char* home : {"", "relative", "/"}) {
    setenv("HOME", home, 1);
    unsetenv("XDG_DATA_HOME");
    const auto data = platform::folders::roamingAppData();
    // The password database may still know a real home; the root or a
    // relative path never serves as one.
    if (data) {
      EXPECT_NE(*data, "/.local/share") << home;
      EXPECT_EQ(data->front(), '/') << home;
      EXPECT_EQ(data->find("relative"), std::string::npos) << home;
    }
  }
}

TEST(PaperSize, TheLocalesPaperDecides) {
  // The build compiles the locales named here, each with only its paper size.
  setenv("LOCPATH", (std::string(std::getenv("ORVANE_BUILD_DIR")) + "/share/locales").c_str(), 1);
  // The fields stand for LC_ALL, LC_PAPER and LANG, where null means unset. An empty size means
  // that no paper can be told.
  struct Case { const char* all; const char* paper; const char* lang; std::optional<int> size; };
  // The first variable that is set and not empty wins, in the order LC_ALL, LC_PAPER, LANG. So
  // en_PH gives 1 over two German settings, en_GB gives 9 over en_US, and two empty texts let
  // ja_JP decide. Names without a country, such as "en" or "POSIX", give nothing.
  for (const Case& c : {Case{nullptr, nullptr, "en_US.UTF-8", 1}, {nullptr, nullptr, "de_DE.UTF-8", 9},
                        {nullptr, nullptr, "es_MX.UTF-8", 1}, {nullptr, nullptr, "en_CA.UTF-8", 1},
                        {nullptr, "en_GB.UTF-8", "en_US.UTF-8", 9}, {"en_PH", "de_DE", "de_DE", 1},
                        {"", "", "ja_JP.UTF-8", 9}, {nullptr, nullptr, "C.UTF-8", std::nullopt},
                        {nullptr, nullptr, "POSIX", std::nullopt}, {nullptr, nullptr, "en", std::nullopt},
                        {nullptr, nullptr, nullptr, std::nullopt},
                        // not installed: the country of the name decides
                        {nullptr, nullptr, "fr_FR.UTF-8", 9}, {nullptr, nullptr, "fr_CA.UTF-8", 1},
                        {nullptr, "es_CO", "de_DE.UTF-8", 1}, {nullptr, nullptr, "pt_BR.UTF-8@euro", 9},
                        // installed, with a sheet that has no number
                        {nullptr, nullptr, "xx_XX.UTF-8", std::nullopt}}) {
    setOrUnset("LC_ALL", c.all);
    setOrUnset("LC_PAPER", c.paper);
    setOrUnset("LANG", c.lang);
    EXPECT_EQ(platform::locale::userPaperSize(), c.size) << (c.lang ? c.lang : "-");
  }
  unsetenv("LOCPATH");
  // Wherever the C library finds no such locale, as on a machine with few compiled.
  setOrUnset("LANG", "en_US.UTF-8");
  EXPECT_EQ(platform::locale::userPaperSize(), platform::locale::kPaperLetter);
  EXPECT_EQ(platform::locale::paperSizeOfSheet(216, 356), platform::locale::kPaperLegal);
  // Width and height are not interchangeable: a sheet of 297 by 210 lies on its side and gets no
  // number.
  EXPECT_EQ(platform::locale::paperSizeOfSheet(297, 210), std::nullopt);
  const auto parts = platform::locale::splitLocale("pt_BR.UTF-8");
  EXPECT_EQ(parts.language, "pt");
  EXPECT_EQ(parts.country, "BR");
}
