#include "platform/locale/PaperSize.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/locale/PosixLocale.h"

namespace platform::locale {

std::optional<int> paperSizeOfSheet(int widthMm, int heightMm) {
  struct Sheet { int width, height, number; };
  // Sizes as glibc's locale sources round them.
  for (const Sheet& s : {Sheet{216, 279, kPaperLetter}, Sheet{216, 356, kPaperLegal},
                         Sheet{297, 420, kPaperA3}, Sheet{210, 297, kPaperA4}}) {
    if (s.width == widthMm && s.height == heightMm) return s.number;
  }
  return std::nullopt;
}

namespace {

// The paper number of a country's locales, for a locale that is not installed.
int paperSizeOfCountry(const std::string& country) {
  // The countries whose locales the C library gives letter paper; every other
  // country's locale has A4.
  static constexpr std::string_view kLetterCountries[] = {"BO", "CA", "CL", "CO", "CR", "GT", "MX",
                                                          "NI", "PA", "PH", "PR", "SV", "US", "VE"};
  for (std::string_view letter : kLetterCountries)
    if (country == letter) return kPaperLetter;
  return kPaperA4;
}

}  // namespace

std::optional<int> userPaperSize() {
  const std::string name = localeFor("LC_PAPER");
  const std::string country = splitLocale(name).country;
  // The C locale's paper is a default of the library, not the user's choice.
  if (country.empty()) return std::nullopt;
  // A locale object of our own: setlocale would change the whole process.
  locale_t paper = newlocale(LC_PAPER_MASK, name.c_str(), static_cast<locale_t>(0));
  // A machine often has only some locales compiled: the country then decides.
  if (paper == static_cast<locale_t>(0)) return paperSizeOfCountry(country);
  // glibc answers these two numeric items in the pointer itself.
  const int width = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, paper)));
  const int height = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, paper)));
  freelocale(paper);
  return paperSizeOfSheet(width, height);
}

}  // namespace platform::locale
