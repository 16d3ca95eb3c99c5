/*
 * Turns a POSIX locale name into a lower-case language, an upper-case country and a Windows ANSI
 * code page. The name is the settings text when that is not empty, else the one found for
 * LC_MESSAGES; both go through localeInfoOf and so meet the same checks. The code page is chosen
 * last, from the normalised language and country. An unusable language empties the whole result,
 * while an unusable country is only dropped.
 */
#include "platform/locale/UserLocale.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/locale/PosixLocale.h"
#include "platform/settings/LayerSettings.h"

namespace platform::locale {
namespace {

std::string lowered(std::string s) {
  // The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative
  // values, for which it is undefined.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string raised(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

struct CodePage {
  std::string_view language;
  std::string_view codePage;
};

// Languages whose Windows ANSI code page is not 1252.
constexpr CodePage kCodePages[] = {
    {"ja", "932"},  {"ko", "949"},  {"th", "874"},  {"vi", "1258"}, {"el", "1253"}, {"tr", "1254"},
    {"he", "1255"}, {"ar", "1256"}, {"fa", "1256"}, {"ur", "1256"}, {"et", "1257"}, {"lv", "1257"},
    {"lt", "1257"}, {"ru", "1251"}, {"uk", "1251"}, {"bg", "1251"}, {"be", "1251"}, {"sr", "1251"},
    {"mk", "1251"}, {"kk", "1251"}, {"pl", "1250"}, {"cs", "1250"}, {"sk", "1250"}, {"hu", "1250"},
    {"hr", "1250"}, {"sl", "1250"}, {"ro", "1250"}, {"bs", "1250"}, {"sq", "1250"},
};

// Only letters count: "en_US.UTF-8@euro" has been split already, but a
// settings text may hold anything.
bool letters(const std::string& s) {
  // An empty text passes, so callers that need a language still have to test for one.
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c); });
}

}  // namespace

std::string ansiCodePageOf(const std::string& language, const std::string& country) {
  const std::string lang = lowered(language);
  if (lang.empty()) return "";
  // Chinese is settled by country before the table is searched: "zh" with "tw" gives "950", with
  // no country "936".
  if (lang == "zh") {
    const std::string c = raised(country);
    return c == "TW" || c == "HK" || c == "MO" ? "950" : "936";
  }
  for (const CodePage& cp : kCodePages) {
    if (cp.language == lang) return std::string(cp.codePage);
  }
  return "1252";
}

UserLocaleInfo localeInfoOf(const std::string& posixLocale) {
  LocaleParts parts = splitLocale(posixLocale);
  // Eight letters is the longest part accepted. An empty language passes this test and ends with
  // an empty code page.
  if (!letters(parts.language) || parts.language.size() > 8) return {};
  if (!letters(parts.country) || parts.country.size() > 8) parts.country.clear();
  UserLocaleInfo info{lowered(parts.language), raised(parts.country), ""};
  info.ansiCodePage = ansiCodePageOf(info.language, info.country);
  return info;
}

UserLocaleInfo userLocaleInfo() {
  if (auto chosen = platform::settings::layerSettingText("locale"); chosen && !chosen->empty())
    return localeInfoOf(*chosen);
  return localeInfoOf(localeFor("LC_MESSAGES"));
}

std::string windowsLocaleName(const UserLocaleInfo& info) {
  if (info.language.empty()) return "";
  return info.country.empty() ? info.language : info.language + "-" + info.country;
}

}  // namespace platform::locale
