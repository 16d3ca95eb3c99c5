/*
 * Checks how a language, a country and a code page become locale, language, region, area and
 * calendar texts, first through initializeFrom and then through the exported initialize and
 * execute. The PovaLocale singleton keeps the result of the last initialization, so each test
 * initializes before it reads. The start-up test takes its input from environment variables and an
 * era file under the application's base path instead of from arguments.
 */
#include "workshelf/base/PovaLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/commands/Exports.h"
#include "workshelf/works/calendar/CalendarTexts.h"

using namespace orvane::workshelf;

namespace {

// Copies the answer before freeReturnValue releases the C text, as the pointer must not be read
// after that. A null becomes "<null>", because building a std::string from a null pointer is
// undefined.
std::string call(char* text) {
  std::string answer = text ? text : "<null>";
  freeReturnValue(text);
  return answer;
}

}  // namespace

TEST(PovaLocale, TablesByLanguageCountryAndCodePage) {
  struct Case {
    const char* language; const char* country; const char* codePage;
    const char* locale; const char* lang; const char* region; const char* area; const char* LANG; const char* content;
  };
  PovaLocale& l = PovaLocale::getInstance();
  // Each output falls back on its own: el/GR keeps the language el under the locale en_US, hr/HR
  // keeps only HR in LANG, and FJ gets the area Others. The region follows the country and not the
  // language, so pt is europe for PT and america for BR. Empty input gives the defaults of all
  // six.
  for (const Case& c : {
           Case{"ja", "JP", "932", "ja_JP", "jp", "asia", "JP", "JP", "ja"},
           {"zh", "CN", "936", "zh_CN", "sc", "asia", "CN", "SC", "zh-cn"},
           {"zh", "TW", "950", "zh_TW", "tc", "asia", "TW", "TC", "zh-tw"},
           {"zh", "HK", "1252", "zh_CN", "sc", "asia", "HK", "SC", "zh-cn"},
           {"nb", "NO", "1252", "nb_NO", "no", "europe", "NO", "NO", "nb"},
           {"no", "NO", "1252", "nb_NO", "no", "europe", "NO", "NO", "nb"},
           {"pt", "PT", "1252", "pt_BR", "pt", "europe", "PT", "PT", "pt"},
           {"pt", "BR", "1252", "pt_BR", "pt", "america", "BR", "PT", "pt"},
           {"hr", "HR", "1250", "en_US", "en", "europe", "HR", "HR", "en"},
           {"sw", "ZA", "1252", "en_US", "en", "europe", "ZA", "EN", "en"},
           {"ar", "SY", "1256", "en_US", "en", "america", "SY", "AR", "en"},
           {"en", "FJ", "1252", "en_US", "en", "america", "Others", "EN", "en"},
           {"el", "GR", "1253", "en_US", "el", "europe", "GR", "EL", "en"},
           {"ko", "KR", "949", "ko_KR", "ko", "asia", "KR", "KO", "ko"},
           {"en", "NZ", "1252", "en_US", "en", "oceania", "NZ", "EN", "en"},
           {"", "", "", "en_US", "en", "america", "Others", "EN", "en"}}) {
    l.initializeFrom(c.language, c.country, c.codePage, "");
    const PovaLocale::Texts t = l.texts();
    const std::string what = std::string(c.language) + "/" + c.country + "/" + c.codePage;
    EXPECT_EQ(t.locale, c.locale) << what;
    EXPECT_EQ(t.language, c.lang) << what;
    EXPECT_EQ(t.REGION, c.region) << what;
    EXPECT_EQ(t.AREA, c.area) << what;
    EXPECT_EQ(t.LANG, c.LANG) << what;
    EXPECT_EQ(t.contentLanguage, c.content) << what;
    // Every locale the tables give has calendar names.
    EXPECT_NO_THROW(selectCalendarNames(t.locale)) << what;
  }
}

TEST(PovaLocale, TheAnswerIsJsonWhateverTheEraFileHolds) {
  PovaLocale& l = PovaLocale::getInstance();
  const std::string fromFile = R"({"gengo":[{"wareki":"X","begin_year":2000,"begin_month":1}]})";
  // Only the first text is a usable era file. The others are empty, not JSON, an array, and an
  // object whose gengo is a number.
  for (const std::string& file : {fromFile, std::string(""), std::string("not json"), std::string("[1]"),
                                  std::string(R"({"gengo":5})")}) {
    l.initializeFrom("ja", "JP", "932", file);
    const nlohmann::json answer = nlohmann::json::parse(getLocaleText());
    EXPECT_EQ(answer["locale"], "ja_JP");
    // The outer gengo is the answer's member and the inner one comes from the era text. A usable
    // file gives its single era, and each of the others gives the two fallback eras.
    EXPECT_EQ(answer["gengo"]["gengo"].size(), file == fromFile ? 1u : 2u) << file;
  }
  l.initializeFrom("ja", "JP", "932", fromFile);
  // The answer is compared as text, double spaces included. The era text goes in unchanged: parsed
  // and written again by nlohmann::json, begin_month would come before wareki.
  EXPECT_EQ(getLocaleText(), R"({ "locale": "ja_JP",  "language": "jp",  "REGION": "asia",  "AREA": "JP", "LANG": "JP", "gengo": )" +
                                 fromFile + " }");
}

TEST(PovaLocale, StartUpReadsTheLocaleAndTheEraFileOnce) {
  TempDir dir;
  setenv("HOME", dir.str().c_str(), 1);
  setenv("XDG_DATA_HOME", dir.str("roaming").c_str(), 1);
  // LC_ALL and LC_MESSAGES take precedence over LANG, so they have to be gone for LANG to decide.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "ja_JP.UTF-8", 1);
  spit(dir.path() / "app/addons/orvane-povadt/res/gengo_data.json",
       R"({"gengo":[{"wareki":"A","begin_year":1900,"begin_month":1},{"wareki":"B","begin_year":2000,"begin_month":4}]})");
  const std::string init = R"({"appBasePath":")" + dir.str("app") + R"(","apiSecret":"x"})";
  // A fresh data root without presets always needs them loaded.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(call(initialize(init.c_str())), R"({"needsLoadPreset":true})");
    // A second initialize must not add the file's two eras to those already loaded, which would
    // make four.
    EXPECT_EQ(loadedEras().size(), 2u);
  }
  // Era B begins in April 2000, so this very month belongs to its first year, which is written 元年
  // and not with the number 1.
  EXPECT_EQ(formatYearText(2000, 4, "JapaneseCalendar"), "B元年");
  EXPECT_EQ(formatMonthText(1, "Native"), "1月");
  const nlohmann::json answer = nlohmann::json::parse(call(execute("getLocale", "{}")));
  EXPECT_EQ(answer["LANG"], "JP");
  EXPECT_EQ(answer["gengo"]["gengo"][1]["wareki"], "B");

  setenv("LANG", "en_US.UTF-8", 1);
  std::filesystem::remove(dir.path() / "app/addons/orvane-povadt/res/gengo_data.json");
  // Initializing again without a term in between reads LANG anew, so the Japanese locale and month
  // names give way to the English ones.
  call(initialize(init.c_str()));
  const nlohmann::json us = nlohmann::json::parse(call(execute("getLocale", "{}")));
  EXPECT_EQ(us["locale"], "en_US");
  EXPECT_EQ(us["AREA"], "US");
  EXPECT_EQ(us["gengo"]["gengo"].size(), 2u);
  EXPECT_EQ(formatMonthText(1, "Native"), "Jan");
  EXPECT_EQ(call(term("")), "{}");
  // This empties appBasePath, which pointed into the folder of this test.
  InitSettings::getInstance().load("{}");
}
