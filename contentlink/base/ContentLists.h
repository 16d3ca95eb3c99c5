#pragma once
// The pure parts of the content lists: reading a list's update time, and
// keeping of a list only the entries meant for the caller's area, language
// and region.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace contentlink {

// Seconds since 1970-01-01 00:00 UTC of an ISO 8601 date and time:
// "YYYY-MM-DD", one "T" or blank (two are taken too), "hh:mm:ss", an optional
// fraction, and "Z", "+hh:mm", "-hh:mm", "+hhmm" or "+hh" (no zone: UTC).
// nullopt for anything else, for a field out of its range, and for a time
// before 1970 or after the year 3000.
std::optional<int64_t> ParseUpdateTime(std::string_view text);

// The items of a comma-separated text: empty items between commas and at the
// start are kept, a final empty item is dropped, nothing is trimmed.
std::vector<std::string> SplitCommaList(std::string_view text);
// True when one item equals `value` exactly.
bool ContainsValue(std::string_view commaText, std::string_view value);

// {"content_list":[...]} with the entries whose "area_id", "lang_id" and
// "res_id" name the requested value or "ALL" (an empty one counts as the
// requested value), each entry unchanged with its members in name order, no
// white space. An entry that lacks one of the three texts is left out alone.
// {"content_list":null} when the answer is no such list (as is one larger or
// deeper than platform::text::parseAnswerJson reads) or nothing remains.
nlohmann::json ContentListFor(std::string_view answer, std::string_view region, std::string_view area,
                              std::string_view language);
// The same list as text.
std::string FilterContentList(std::string_view answer, std::string_view region, std::string_view area,
                              std::string_view language);

}  // namespace contentlink
