#pragma once
// The paper size of the user's locale, numbered as the design expects:
// 1 letter, 9 A4.
#include <optional>
#include <string>

namespace platform::locale {

constexpr int kPaperLetter = 1;
constexpr int kPaperA4 = 9;

// The paper size of a country (ISO 3166 alpha-2, any case): letter for the
// letter countries, A4 for every other country; nullopt for an empty country.
std::optional<int> paperSizeOfCountry(const std::string& country);
// The user's paper size from the POSIX locale (LC_ALL, LC_PAPER, LANG);
// nullopt when the locale names no country (unset, "C", "POSIX").
std::optional<int> userPaperSize();

}  // namespace platform::locale
