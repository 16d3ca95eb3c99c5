#pragma once
// The user's time zone as an IANA name ("Asia/Tokyo"): TZ, else
// /etc/timezone, else the target of the /etc/localtime link; "" when none
// tells. The files are parameters so tests can name their own.
#include <string>

namespace platform::locale {

std::string timeZoneName(const std::string& timezoneFile = "/etc/timezone",
                         const std::string& localtimeLink = "/etc/localtime");

}  // namespace platform::locale
