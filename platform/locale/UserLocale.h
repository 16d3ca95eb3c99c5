#pragma once
// The user's default locale as the national-language interface reports it:
// ISO 639 language, ISO 3166 country and the ANSI code page, each possibly
// unreadable (empty). Taken from the "locale" text of the layer's settings
// when there is one, else from the POSIX locale (LC_ALL, LC_MESSAGES, LANG).
#include <string>

namespace platform::locale {

struct UserLocaleInfo {
  std::string language;      // "ja", lower case
  std::string country;       // "JP", upper case
  std::string ansiCodePage;  // "932"
};

UserLocaleInfo userLocaleInfo();
// The info of a POSIX locale name such as "zh_TW.UTF-8"; all empty for "C".
UserLocaleInfo localeInfoOf(const std::string& posixLocale);
// The Windows ANSI code page of a language (and, for Chinese, the country):
// "950" for zh in TW, HK and MO, "936" for other zh, "1252" for languages
// without a code page of their own; "" for an empty language.
std::string ansiCodePageOf(const std::string& language, const std::string& country);
// "ja-JP"; the language alone without a country; "" when there is none.
std::string windowsLocaleName(const UserLocaleInfo& info);

}  // namespace platform::locale
