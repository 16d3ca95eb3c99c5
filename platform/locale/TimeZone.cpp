/*
 * Finds the time zone's name from TZ, else the first line of the time zone file, else the target
 * of the localtime link; empty when none gives one.
 */
#include "platform/locale/TimeZone.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform::locale {

std::string timeZoneName(const std::string& timezoneFile, const std::string& localtimeLink) {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    // ":/usr/share/zoneinfo/Europe/Paris" becomes "Europe/Paris".
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    const std::string zoneinfo = "/usr/share/zoneinfo/";
    if (name.rfind(zoneinfo, 0) == 0) name = name.substr(zoneinfo.size());
    if (!name.empty()) return name;
  }
  {
    std::ifstream in(timezoneFile);
    std::string line;
    if (std::getline(in, line) && !line.empty()) return line;
  }
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink(localtimeLink, ec);
  if (ec) return "";
  const std::string text = target.string();
  const size_t at = text.find("zoneinfo/");
  // 9 is the length of "zoneinfo/", so the name starts right after it.
  return at == std::string::npos ? "" : text.substr(at + 9);
}

}  // namespace platform::locale
