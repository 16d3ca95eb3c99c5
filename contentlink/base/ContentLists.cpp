/*
 * Reads the service's update times into UTC seconds and narrows its content list to one region,
 * area and language. ParseUpdateTime walks the text with a Reader, checks the ranges, then
 * converts through daysFromCivil. ContentListFor parses the answer and keeps the entries whose
 * comma-separated fields admit the wanted values; FilterContentList returns the same result as
 * text. Bad input gives an empty optional or a null list.
 */
#include "contentlink/base/ContentLists.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/text/BoundedJson.h"

namespace contentlink {
namespace {

constexpr size_t kMaxUpdateTime = 255;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts years from March, so that a leap day is the last day of its year. 1970-01-01 becomes
  // year 1969, day 306; era 4 gives 584388 and the days within it 135080, which together equal the
  // 719468 subtracted below.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// m must be 1 to 12, as it indexes the table unchecked.
int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  // Reads exactly count digits. On failure the position stays put, but out may already hold a
  // partial value.
  bool digits(size_t count, int& out) {
    if (at_ + count > text_.size()) return false;
    out = 0;
    for (size_t i = 0; i < count; ++i) {
      const char c = text_[at_ + i];
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      out = out * 10 + (c - '0');
    }
    at_ += count;
    return true;
  }
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  bool takeAny(std::string_view set) {
    if (at_ < text_.size() && set.find(text_[at_]) != std::string_view::npos) return ++at_, true;
    return false;
  }
  bool atDigit() const { return at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])); }
  bool done() const { return at_ == text_.size(); }
  void skip() { ++at_; }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

// Example: "2024-01-01T09:00:00+09:00" is 1704099600 as local time, and minus 32400 gives
// 1704067200. A text without a zone is taken as UTC.
std::optional<int64_t> ParseUpdateTime(std::string_view text) {
  if (text.size() > kMaxUpdateTime) return std::nullopt;
  Reader r(text);
  int year, month, day, hour, minute, second;
  if (!r.digits(4, year) || !r.take('-') || !r.digits(2, month) || !r.take('-') || !r.digits(2, day)) return std::nullopt;
  if (!r.takeAny("Tt ")) return std::nullopt;
  // A second separator is optional, so a "T" followed by a space also passes.
  r.takeAny("Tt ");
  if (!r.digits(2, hour) || !r.take(':') || !r.digits(2, minute) || !r.take(':') || !r.digits(2, second))
    return std::nullopt;
  if (r.takeAny(".,")) {
    // A fraction needs at least one digit and is dropped, not rounded.
    if (!r.atDigit()) return std::nullopt;
    while (r.atDigit()) r.skip();
  }
  int sign = 0, zoneHours = 0, zoneMinutes = 0;
  if (r.takeAny("Zz")) {
  } else if (r.take('+')) {
    sign = 1;
  } else if (r.take('-')) {
    sign = -1;
  }
  if (sign != 0) {
    if (!r.digits(2, zoneHours)) return std::nullopt;
    // Accepts "+09", "+0900" and "+09:00"; after a colon the minutes are required.
    const bool colon = r.take(':');
    if (colon || r.atDigit()) {
      if (!r.digits(2, zoneMinutes)) return std::nullopt;
    }
  }
  if (!r.done()) return std::nullopt;
  // The month test must precede daysInMonth, and short-circuiting keeps it there. Second 60 is
  // allowed for leap seconds and counts as the first second of the next minute.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 60 || zoneHours > 23 || zoneMinutes > 59)
    return std::nullopt;
  const int64_t local = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // A local time with its offset: UTC is the local time minus the offset.
  const int64_t utc = local - sign * (zoneHours * 3600 + zoneMinutes * 60);
  static const int64_t kEnd = daysFromCivil(3001, 1, 1) * 86400;
  // Accepts 1970 up to, but not including, the start of year 3001, judged after the offset is
  // applied.
  if (utc < 0 || utc >= kEnd) return std::nullopt;
  return utc;
}

// Items are not trimmed. "a,,b" gives an empty middle item, but "a," gives only "a" and an empty
// text gives none.
std::vector<std::string> SplitCommaList(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < text.size()) {
    const size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      items.emplace_back(text.substr(start));
      break;
    }
    items.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// Compares whole items and case, so "US" is not found in "USA,JP".
bool ContainsValue(std::string_view commaText, std::string_view value) {
  for (const std::string& item : SplitCommaList(commaText))
    if (item == value) return true;
  return false;
}

nlohmann::json ContentListFor(std::string_view answer, std::string_view region, std::string_view area,
                              std::string_view language) {
  // The one answer for unusable input and for no match alike: the key is present with null, not
  // with an empty array.
  const nlohmann::json none = {{"content_list", nullptr}};
  if (answer.empty()) return none;
  const nlohmann::json list = platform::text::parseAnswerJson(answer);
  // contains is checked first because operator[] on a const object must not be given a missing
  // key.
  if (list.is_discarded() || !list.is_object() || !list.contains("content_list")) return none;
  const nlohmann::json& entries = list["content_list"];
  if (!entries.is_array()) return none;
  auto text = [](const nlohmann::json& entry, const char* key) -> const std::string* {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
  };
  // An empty field or an "ALL" item admits every value; "JP,US" admits only those two.
  auto names = [](const std::string& field, std::string_view wanted) {
    return field.empty() || ContainsValue(field, wanted) || ContainsValue(field, "ALL");
  };
  nlohmann::json kept = nlohmann::json::array();
  for (const nlohmann::json& entry : entries) {
    if (!entry.is_object()) continue;
    const std::string* areaId = text(entry, "area_id");
    const std::string* langId = text(entry, "lang_id");
    const std::string* resId = text(entry, "res_id");
    // One entry the service got wrong costs that entry, not the list.
    if (areaId == nullptr || langId == nullptr || resId == nullptr) continue;
    if (names(*areaId, area) && names(*langId, language) && names(*resId, region)) kept.push_back(entry);
  }
  if (kept.empty()) return none;
  return {{"content_list", std::move(kept)}};
}

std::string FilterContentList(std::string_view answer, std::string_view region, std::string_view area,
                              std::string_view language) {
  // Compact output; invalid UTF-8 is replaced, where the default handler would throw.
  return ContentListFor(answer, region, area, language)
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace contentlink
