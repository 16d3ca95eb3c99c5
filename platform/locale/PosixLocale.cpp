/*
 * Picks the locale name from the environment by precedence and cuts it into language and country.
 */
#include "platform/locale/PosixLocale.h"

#include <cstdlib>

namespace platform::locale {

std::string localeFor(const char* categoryVariable) {
  for (const char* var : {"LC_ALL", categoryVariable, "LANG"}) {
    if (!var) continue;
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "";
}

LocaleParts splitLocale(const std::string& posixLocale) {
  // "en_US.UTF-8" is cut to "en_US", then split into "en" and "US"; "en" alone leaves the country
  // empty.
  const std::string name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return {};
  const size_t sep = name.find_first_of("_-");
  if (sep == std::string::npos) return {name, ""};
  return {name.substr(0, sep), name.substr(sep + 1)};
}

}  // namespace platform::locale
