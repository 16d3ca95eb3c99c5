#pragma once
// The paper size of the user's locale, numbered as the design expects:
// 1 letter, 5 legal, 8 A3, 9 A4.
#include <optional>

namespace platform::locale {

constexpr int kPaperLetter = 1;
constexpr int kPaperLegal = 5;
constexpr int kPaperA3 = 8;
constexpr int kPaperA4 = 9;

// The paper number of a sheet in millimetres as a locale gives it; nullopt
// for a sheet with no number.
std::optional<int> paperSizeOfSheet(int widthMm, int heightMm);
// The user's paper size as the POSIX locale's LC_PAPER category sets it (the
// locale LC_ALL, LC_PAPER or LANG names), or as its country has it when that
// locale is not installed; nullopt when the locale names no country ("C",
// "POSIX", unset).
std::optional<int> userPaperSize();

}  // namespace platform::locale
