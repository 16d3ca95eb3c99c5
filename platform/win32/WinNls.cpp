/*
 * Turns the POSIX locale of the process into a Windows language identifier, and a locale
 * identifier into its Windows name. Both calls search the same constant table, and a row needs a
 * POSIX form to be found by the first of them. The environment is read afresh on each language
 * lookup; nothing is kept between calls.
 */
#include "platform/win32/WinNls.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace platform::win32 {

namespace {

struct LocaleEntry {
  LCID lcid;
  const char* name;        // Windows form
  // Null for a row that only LCIDToLocaleName can find: 0x10407 is a second sort order of German,
  // and its low word 0x0407 already belongs to de_DE.
  const char* posix;       // language_TERRITORY of the POSIX locale
};

// The languages the SDK answers in, and the neighbours a user is likely to run.
constexpr LocaleEntry kLocales[] = {
    {0x0411, "ja-JP", "ja_JP"}, {0x0409, "en-US", "en_US"}, {0x0809, "en-GB", "en_GB"},
    {0x0C09, "en-AU", "en_AU"}, {0x1009, "en-CA", "en_CA"}, {0x040C, "fr-FR", "fr_FR"},
    {0x0C0C, "fr-CA", "fr_CA"}, {0x0407, "de-DE", "de_DE"}, {0x10407, "de-DE_phoneb", nullptr},
    {0x0410, "it-IT", "it_IT"}, {0x0C0A, "es-ES", "es_ES"}, {0x080A, "es-MX", "es_MX"},
    {0x0416, "pt-BR", "pt_BR"}, {0x0816, "pt-PT", "pt_PT"}, {0x0413, "nl-NL", "nl_NL"},
    {0x0406, "da-DK", "da_DK"}, {0x0414, "nb-NO", "nb_NO"}, {0x041D, "sv-SE", "sv_SE"},
    {0x040B, "fi-FI", "fi_FI"}, {0x0415, "pl-PL", "pl_PL"}, {0x0405, "cs-CZ", "cs_CZ"},
    {0x0419, "ru-RU", "ru_RU"}, {0x0804, "zh-CN", "zh_CN"}, {0x0404, "zh-TW", "zh_TW"},
    {0x0C04, "zh-HK", "zh_HK"}, {0x0412, "ko-KR", "ko_KR"}, {0x041E, "th-TH", "th_TH"},
    {0x0421, "id-ID", "id_ID"},
};

std::string_view posixLocale() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    // A variable set to the empty string counts as unset, so the next one is tried. The view
    // points into the environment's own storage and holds only until that variable changes.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

LANGID GetUserDefaultUILanguage() {
  std::string_view locale = posixLocale();
  // "fr_FR.UTF-8@euro" -> "fr_FR"
  locale = locale.substr(0, locale.find_first_of(".@"));
  // The suffix is cut before this test, so "C.UTF-8" arrives as "C" and also answers en-US.
  if (locale.empty() || locale == "C" || locale == "POSIX") return 0x0409;
  for (const LocaleEntry& e : kLocales) {
    if (e.posix != nullptr && locale == e.posix) return static_cast<LANGID>(e.lcid & 0xFFFF);
  }
  // Old systems still say "in" for Indonesian.
  if (locale == "in_ID") return 0x0421;
  return 0;
}

int LCIDToLocaleName(LCID Locale, LPWSTR lpName, int cchName, DWORD dwFlags) {
  if (cchName < 0 || (cchName > 0 && lpName == nullptr) ||
      (dwFlags & ~LOCALE_ALLOW_NEUTRAL_NAMES) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const LocaleEntry& e : kLocales) {
    if (e.lcid != Locale) continue;
    const std::string_view name = e.name;
    // One more for the terminator: "ja-JP" has 5 characters and needs 6, so a cchName of 5 fails
    // with nothing written.
    const int needed = static_cast<int>(name.size()) + 1;
    if (cchName == 0) return needed;
    if (cchName < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    for (size_t i = 0; i < name.size(); ++i) lpName[i] = static_cast<WCHAR>(name[i]);
    lpName[name.size()] = u'\0';
    return needed;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

}  // namespace platform::win32
