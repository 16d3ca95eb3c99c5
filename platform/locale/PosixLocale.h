#pragma once
// The user's POSIX locale as the environment names it ("en_US.UTF-8"), and its parts.
#include <optional>
#include <string>

namespace platform::locale {

// The locale text that governs a category: LC_ALL, else the category's own
// variable (such as "LC_PAPER" or "LC_MESSAGES"), else LANG; the first that is
// set and not empty. Empty when none is.
std::string localeFor(const char* categoryVariable);

struct LocaleParts {
  std::string language;  // "en"
  std::string country;   // "US"; empty when the locale names none
};
// Splits "ll_CC.codeset@modifier". "C" and "POSIX" have neither part.
LocaleParts splitLocale(const std::string& posixLocale);

}  // namespace platform::locale
