/*
 * Checks how the display language becomes a stored language code and how requests to change it are
 * answered. Each case runs on a fresh base folder with a fake Windows wrapper that supplies the
 * display language, and compares the settings file as exact text.
 */
#include <gtest/gtest.h>

#include "FakeWin32Wrapper.h"
#include "SdkTestSupport.h"
#include "printkit/base/SettingsManager.h"

using orvane::sdk::rendering::CSettingsManager;
using orvane::sdk::rendering::wrapper::CWin32APIWrapper;

namespace {

// A settings manager over a fresh base folder with the given display language.
struct Settings {
  sdktest::TempBase base;
  sdktest::FakeWin32Wrapper* win32 = new sdktest::FakeWin32Wrapper();
  // Members are built before the constructor body runs, so the manager exists before the fake is
  // installed and can only meet the chosen language in later calls.
  CSettingsManager manager;
  explicit Settings(const std::string& displayLanguage) {
    win32->localeName = displayLanguage;
    CWin32APIWrapper::setInstance(win32);
  }
  ~Settings() { CWin32APIWrapper::destroyInstance(); }
  std::string file() const { return sdktest::readFile(base / "settings/settings.json"); }
};

}  // namespace

TEST(SettingsManager, DisplayLanguageIsReducedToACode) {
  // A sort suffix such as _phoneb is dropped, the old code "in" becomes "id", and an empty name
  // gives en_US.
  const std::pair<const char*, const char*> cases[] = {
      {"fr-FR", "fr_FR"}, {"de-DE_phoneb", "de_DE"}, {"in-ID", "id_ID"},
      {"en-GB", "en_GB"}, {"", "en_US"}};
  for (const auto& [windows, code] : cases) {
    Settings s(windows);
    EXPECT_EQ(s.manager.GetUserLanguage(), code) << windows;
  }
}

TEST(SettingsManager, FirstLanguageComesFromTheDisplayAndIsStored) {
  Settings s("fr-FR");
  EXPECT_EQ(s.manager.GetLangCode(), "fr_FR");
  EXPECT_EQ(s.file(), R"({"lang":"fr_FR"})");
  CSettingsManager later;  // reads the file now
  EXPECT_EQ(later.GetLangCode(), "fr_FR");
}

TEST(SettingsManager, SetLanguageChecksTheCode) {
  struct Case {
    const char* request;
    const char* answer;
    const char* stored;  // "lang" afterwards, null: file untouched
  };
  // An unsupported code is answered with an error, yet en_US is stored. An empty code stores the
  // display language, here id_ID. A missing or non-text code leaves the file alone.
  const Case cases[] = {
      {R"({"lang":"zh_TW"})", R"({"result":"true"})", "zh_TW"},
      {R"({"lang":"ZH_TW"})", R"({"code":2002,"message":"Argument error","result":"false"})", "en_US"},
      {R"({"lang":"en_GB"})", R"({"code":2002,"message":"Argument error","result":"false"})", "en_US"},
      {R"({"lang":""})", R"({"result":"true"})", "id_ID"},
      {R"({"lang":5})", R"({"code":2002,"message":"Argument error","result":"false"})", nullptr},
      {R"({})", R"({"code":2002,"message":"Argument error","result":"false"})", nullptr},
  };
  for (const Case& c : cases) {
    Settings s("in-ID");
    // The version member shows that other settings survive the write.
    sdktest::writeFile(s.base / "settings/settings.json", R"({"version":2})");
    EXPECT_EQ(s.manager.SetLanguage(c.request), c.answer) << c.request;
    if (c.stored != nullptr)
      EXPECT_EQ(s.file(), std::string(R"({"lang":")") + c.stored + R"(","version":2})") << c.request;
    else
      EXPECT_EQ(s.file(), R"({"version":2})") << c.request;
  }
}

TEST(SettingsManager, AFailedWriteAnswersSystemError) {
  Settings s("en-US");
  // A plain file named settings keeps the folder of that name from being created, so the write
  // must fail.
  sdktest::writeFile(s.base / "settings", "a file where the folder should be");
  EXPECT_EQ(s.manager.SetLanguage(R"({"lang":"ja_JP"})"),
            R"({"code":2021,"message":"System error","result":"false"})");
}
