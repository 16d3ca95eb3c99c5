#include "platform/locale/PaperSize.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/locale/PosixLocale.h"

namespace platform::locale {
namespace {

// Countries whose default paper is US letter.
constexpr std::array<std::string_view, 14> kLetterCountries = {
    "BZ", "CA", "CL", "CO", "CR", "GT", "MX", "NI", "PA", "PH", "PR", "SV", "US", "VE"};

}  // namespace

std::optional<int> paperSizeOfCountry(const std::string& country) {
  if (country.empty()) return std::nullopt;
  std::string upper = country;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const bool letter =
      std::find(kLetterCountries.begin(), kLetterCountries.end(), upper) != kLetterCountries.end();
  return letter ? kPaperLetter : kPaperA4;
}

std::optional<int> userPaperSize() {
  return paperSizeOfCountry(splitLocale(localeFor("LC_PAPER")).country);
}

}  // namespace platform::locale
