/*
 * Turns calendar settings and a page index into edits of a page SVG. Settings are read from JSON,
 * and their holiday rules are expanded into a set of date keys that the day colours are later
 * looked up in. For a page, the creator works out the month, builds the header labels and colours,
 * parses the SVG, fills one group per item and dumps the result. The parsed document and the
 * header maps are members rewritten on each page, so one creator must not fill two pages at the
 * same time.
 */
#include "workshelf/works/calendar/CalendarEngine.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

#include "workshelf/works/calendar/CalendarSvg.h"
#include "workshelf/works/calendar/CalendarTexts.h"

namespace orvane::workshelf {
namespace {

using json = nlohmann::json;

// Walks down one key at a time and gives nullptr as soon as a level is not an object or lacks the
// key. The result points into `root`, so it is valid only while `root` lives unchanged.
const json* at(const json& root, std::initializer_list<const char*> path) {
  const json* v = &root;
  for (const char* key : path) {
    if (!v->is_object()) return nullptr;
    auto it = v->find(key);
    if (it == v->end()) return nullptr;
    v = &*it;
  }
  return v;
}

// A missing path leaves `out` as it was, which is how the settings keep their defaults.
void readInt(const json& root, std::initializer_list<const char*> path, int& out) {
  if (const json* v = at(root, path)) JsonNode::convertInt(*v, out);
}

void readText(const json& root, std::initializer_list<const char*> path, std::string& out) {
  if (const json* v = at(root, path)) JsonNode::convertString(*v, out);
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole text is `prefix`, then minDigits..maxDigits digits, then `suffix`.
bool matchNumbered(std::string_view text, std::string_view prefix, size_t minDigits, size_t maxDigits,
                   std::string_view suffix = {}) {
  // The size check comes first so that prefix and suffix cannot overlap in a short text and the
  // length computed below cannot wrap around.
  if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) || !text.ends_with(suffix))
    return false;
  const std::string_view digits = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return digits.size() >= minDigits && digits.size() <= maxDigits && allDigits(digits);
}

bool isWeekType(const std::string& t) { return matchNumbered(t, "week", 1, 2); }
bool isHeaderType(const std::string& t) { return matchNumbered(t, "wcell", 1, 1); }
// Matches "cell23-m" but not "cell23", which getCellType therefore treats as a plain day cell.
bool isTwoDayType(const std::string& t) { return matchNumbered(t, "cell", 2, 2, "-m"); }

constexpr const char* kSeparators[7] = {
    "tvx_svg_separator_sun", "tvx_svg_separator_mon", "tvx_svg_separator_tue",
    "tvx_svg_separator_wed", "tvx_svg_separator_thr", "tvx_svg_separator_fri",
    "tvx_svg_separator_sat"};

// A date key that fits the holiday set; years far outside the calendar cannot.
bool dateKey(int64_t year, int month, int day, int& key) {
  // Computed in 64 bits so that a large year cannot overflow before the range check. 29 February
  // 2024 gives 20240229.
  const int64_t k = year * 10000 + month * 100 + day;
  if (k < INT_MIN || k > INT_MAX) return false;
  key = static_cast<int>(k);
  return true;
}

}  // namespace

// Builds new blocks and items in the order read, dropping null blocks, so the engine does not
// share objects with the template reader.
std::vector<std::shared_ptr<CalendarItems>> toCalendarItems(
    const std::vector<std::shared_ptr<TemplateXml::CalendarItems>>& read) {
  std::vector<std::shared_ptr<CalendarItems>> out;
  for (const auto& block : read) {
    if (!block) continue;
    auto items = std::make_shared<CalendarItems>();
    items->basismonth = block->basismonth;
    for (const auto& [objectId, itemType] : block->items)
      items->items.push_back(std::make_shared<CalendarItem>(CalendarItem{objectId, itemType}));
    out.push_back(items);
  }
  return out;
}

// Unknown types end up as 4, so a misspelt one is later parsed as a day number and may throw
// there.
int getCellType(const std::string& itemType) {
  if (isWeekType(itemType) || isHeaderType(itemType)) return 3;
  if (isTwoDayType(itemType)) return 5;
  if (itemType == "year") return 1;
  if (itemType == "month") return 2;
  return 4;
}

// Does not check the month: a value outside 1..12 counts as 31 days.
int daysOfMonth(int year, int month) {
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  if (month != 2) return 31;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 29 : 28;
}

// January and February count as months 13 and 14 of the year before, which puts the leap day at
// the end of the counted year. For 29 February 2024, y = 2023 and m = 14, so the sum is 38 + 5 +
// 2023 + 505 + 29 - 20 = 2580, and 2580 % 7 = 4, a Thursday. Negative years can leave a negative
// remainder, which is lifted by 7.
int dayOfWeek(int year, int month, int day) {
  int64_t y = year, m = month;
  if (m < 3) {
    y -= 1;
    m += 12;
  }
  const int64_t w = ((13 * m + 8) / 5 + y / 400 + y + y / 4 + day - y / 100) % 7;
  return static_cast<int>(w < 0 ? w + 7 : w);
}

int basismonthOffset(const std::string& basismonth) {
  // "a+b" or "a-b", each of one or two digits.
  const size_t sign = basismonth.find_first_of("+-");
  if (sign == std::string::npos) return 0;
  const std::string a = basismonth.substr(0, sign), b = basismonth.substr(sign + 1);
  // Both sides need digits, so "+1" gives 0. The limit of two digits also keeps std::stoi from
  // overflowing.
  if (a.size() > 2 || b.size() > 2 || !allDigits(a) || !allDigits(b)) return 0;
  return basismonth[sign] == '+' ? std::stoi(a) + std::stoi(b) : std::stoi(a) - std::stoi(b);
}

// ---- settings ----

std::shared_ptr<CalendarSettings> CalendarSettings::fromJson(const JsonNode& node) {
  auto s = std::make_shared<CalendarSettings>();
  const json& v = node.value();
  readInt(v, {"style", "common", "dayOfWeekFormat"}, s->dayOfWeekFormat);
  readInt(v, {"style", "common", "firstDayOfWeek"}, s->firstDayOfWeek);
  readInt(v, {"style", "common", "range"}, s->range);
  readInt(v, {"style", "common", "start", "month"}, s->startMonth);
  readInt(v, {"style", "common", "start", "year"}, s->startYear);
  readText(v, {"style", "day", "dayFontFamily"}, s->dayFontFamily);
  readText(v, {"style", "day", "dayOfWeekFontFamily"}, s->dayOfWeekFontFamily);
  readText(v, {"style", "day", "holidayFontColor"}, s->holidayFontColor);
  readText(v, {"style", "day", "saturdayFontColor"}, s->saturdayFontColor);
  readText(v, {"style", "day", "sundayFontColor"}, s->sundayFontColor);
  readText(v, {"style", "day", "weekdayFontColor"}, s->weekdayFontColor);
  readText(v, {"style", "month", "fontFamily"}, s->monthFontFamily);
  readText(v, {"style", "month", "fontColor"}, s->monthFontColor);
  readText(v, {"style", "month", "format"}, s->monthFormat);
  readText(v, {"style", "year", "fontFamily"}, s->yearFontFamily);
  readText(v, {"style", "year", "fontColor"}, s->yearFontColor);
  readText(v, {"style", "year", "format"}, s->yearFormat);
  // Entries that are not objects are dropped here, so toJson and expandHolidays never meet them
  // from this source.
  if (const json* list = at(v, {"holidays"}); list && list->is_array()) {
    for (const json& h : *list) {
      if (h.is_object()) s->holidays.push_back(h);
    }
  }
  // Must come last, since rules without a year are expanded from startYear, startMonth and range.
  // Whoever changes these or the holidays later has to call expandHolidays again.
  s->expandHolidays();
  return s;
}

void CalendarSettings::toJson(JsonNode& node) const {
  json style = json::object();
  // Starting from a copy of the old style keeps the keys this class does not know. Without it,
  // setting the new "style" below would lose them.
  if (const json* old = at(node.value(), {"style"}); old && old->is_object()) style = *old;
  json& common = style["common"];
  common["dayOfWeekFormat"] = dayOfWeekFormat;
  common["firstDayOfWeek"] = firstDayOfWeek;
  common["range"] = range;
  common["start"]["month"] = startMonth;
  common["start"]["year"] = startYear;
  json& day = style["day"];
  day["dayFontFamily"] = dayFontFamily;
  day["dayOfWeekFontFamily"] = dayOfWeekFontFamily;
  day["holidayFontColor"] = holidayFontColor;
  day["saturdayFontColor"] = saturdayFontColor;
  day["sundayFontColor"] = sundayFontColor;
  day["weekdayFontColor"] = weekdayFontColor;
  style["month"]["fontFamily"] = monthFontFamily;
  style["month"]["fontColor"] = monthFontColor;
  style["month"]["format"] = monthFormat;
  style["year"]["fontFamily"] = yearFontFamily;
  style["year"]["fontColor"] = yearFontColor;
  style["year"]["format"] = yearFormat;
  JsonNode child;
  child.value() = std::move(style);
  node.setObject("style", child);
}

// Rebuilds holidayDates from scratch, so repeated calls do not pile up dates. A rule of type 0 is
// a fixed day of the month; for other types `day` is a weekday, with 0 for Sunday.
void CalendarSettings::expandHolidays() {
  holidayDates.clear();
  const int64_t spanRange = std::min(range, kMaxHolidayRange);
  for (const json& h : holidays) {
    int type = 0, day = 0, month = 0, year = 0;
    readInt(h, {"dayType"}, type);
    readInt(h, {"day"}, day);
    readInt(h, {"month"}, month);
    readInt(h, {"year"}, year);
    // A fixed date needs a day, while for a weekday rule 0 is valid and means Sunday.
    if (type == 0 && day <= 0) continue;
    int64_t firstYear = year, lastYear = year;
    // A rule without a year applies to each year the calendar touches. A start in April with range
    // 12 gives (4 + 12) / 12 = 1, so the start year and the next one.
    if (year < 1) {
      firstYear = startYear;
      lastYear = startYear + (startMonth + spanRange) / 12;
    }
    // A rule without a month applies to all twelve.
    const int firstMonth = month >= 1 ? month : 1;
    const int lastMonth = month >= 1 ? month : 12;
    for (int64_t y = firstYear; y <= lastYear; ++y) {
      // Keeps the cast to int exact. Nothing is lost, as dateKey would refuse such a year anyway.
      if (y < INT_MIN / 2 || y > INT_MAX / 2) continue;
      const int yy = static_cast<int>(y);
      for (int m = firstMonth; m <= lastMonth; ++m) {
        const int days = daysOfMonth(yy, m);
        int key = 0;
        if (type == 0) {
          // 29 February is entered for leap years only, because `days` is 28 in the others.
          if (day <= days && dateKey(y, m, day, key)) holidayDates.insert(key);
          continue;
        }
        // The t-th day of weekday `day` in the month; 7 means the first.
        int count = 0;
        // With type 2 and day 1, January 2024 has Mondays on the 1st and 8th, so 20240108 is
        // entered. Type 5 finds no fifth Monday in February 2024 and adds nothing.
        for (int d = 1; d <= days; ++d) {
          if (dayOfWeek(yy, m, d) != day) continue;
          ++count;
          if (type == 7 || count == type) {
            if (dateKey(y, m, d, key)) holidayDates.insert(key);
            break;
          }
        }
      }
    }
  }
}

// ---- page creator ----

CalendarPageCreatorInternal::CalendarPageCreatorInternal(
    const std::string& calendarType, int monthsPerPage,
    const std::vector<std::shared_ptr<CalendarItems>>& items, std::shared_ptr<CalendarSettings> settings)
    : calendarType_(calendarType), monthsPerPage_(monthsPerPage), items_(items), settings_(std::move(settings)) {}

std::shared_ptr<CalendarPageCreatorInternal> CalendarPageCreatorInternal::create(
    const std::string& calendarType, int monthsPerPage,
    const std::vector<std::shared_ptr<CalendarItems>>& items, std::shared_ptr<CalendarSettings> settings) {
  // The other methods dereference settings_ without a check, so a null pointer is replaced by
  // defaults here. The settings are shared, not copied: a change the caller makes shows on the
  // next page filled.
  if (!settings) settings = std::make_shared<CalendarSettings>();
  return std::make_shared<CalendarPageCreatorInternal>(calendarType, monthsPerPage, items, std::move(settings));
}

void CalendarPageCreatorInternal::createPage(std::string& out, const std::string& pageSvg, int pageIndex) {
  fillPage(out, pageSvg, pageIndex);
}

void CalendarPageCreatorInternal::fillPage(std::string& out, const std::string& pageSvg, int pageIndex) {
  const CalendarSettings& s = *settings_;
  int64_t year = s.startYear;
  int64_t month = s.startMonth;
  // Page 0 and negative indexes take the start month as it stands. The product is formed in 64
  // bits so that a high page index cannot overflow.
  int64_t steps = pageIndex > 0 ? static_cast<int64_t>(monthsPerPage_) * pageIndex : 0;
  // Month by month, as a reader would turn pages; only a start month outside
  // 1..12 is walked, the rest is counted.
  if (steps > 0 && month < 1) {
    // A start month of 0 uses its first step to reach January of the same year.
    const int64_t walk = std::min(steps, 1 - month);
    month += walk;
    steps -= walk;
  }
  // From a start month above 12, the first step leads to January of the next year.
  if (steps > 0 && month > 12) {
    month = 1;
    ++year;
    --steps;
  }
  if (steps > 0) {
    // Counting months from 0 makes the division carry the years. A start in November 2024 with one
    // month per page gives 10 + 3 = 13 for page 3: one year on, and 13 % 12 + 1 = 2, February
    // 2025.
    const int64_t total = month - 1 + steps;
    year += total / 12;
    month = total % 12 + 1;
  }

  // Has to run before any item is filled, because fillOf and fillGrid read the header maps.
  // Rebuilding them per page also picks up changed settings.
  setUpHeaders();
  xml_.parse(pageSvg);

  for (const auto& block : items_) {
    if (!block) continue;
    // Each block can show a month other than the page's. On a December page "0+1" gives 13, which
    // becomes January of the next year; on a January page "0-1" gives 0, December of the year
    // before.
    int64_t m = month + basismonthOffset(block->basismonth);
    int64_t y = year;
    if (m > 12) {
      m -= 12;
      ++y;
    } else if (m <= 0) {
      m += 12;
      --y;
    }
    for (const auto& item : block->items) {
      if (!item) continue;
      if (calendarType_ == "standard")
        fillStandard(*item, static_cast<int>(y), static_cast<int>(m));
      else
        fillGrid(*item, static_cast<int>(y), static_cast<int>(m));
    }
  }
  // Dumped only after all items are filled, so an exception from an item leaves the caller's
  // string alone.
  xml_.dumpDocument(out);
}

// Builds label and colour for "wcell1" to "wcell7". Format 1 takes the fixed English names; any
// other value takes the short names of the selected locale.
void CalendarPageCreatorInternal::setUpHeaders() {
  const CalendarSettings& s = *settings_;
  std::string names[7];
  for (int w = 0; w < 7; ++w)
    names[w] = s.dayOfWeekFormat == 1 ? englishWeekdays()[w] : formatWeekdayText(w, 0);
  headerLabels_.clear();
  headerColors_.clear();
  const bool mondayFirst = s.firstDayOfWeek != 0;
  for (int column = 1; column <= 7; ++column) {
    // With Monday first, columns 1 to 7 map to weekdays 1 to 6 and then 0; with Sunday first, to 0
    // to 6.
    const int weekday = mondayFirst ? column % 7 : column - 1;
    headerLabels_["wcell" + std::to_string(column)] = names[weekday];
    headerColors_["wcell" + std::to_string(column)] = s.weekdayFontColor;
  }
  // The weekend columns move with the first day, so their colours overwrite the weekday colour set
  // in the loop.
  if (mondayFirst) {
    headerColors_["wcell6"] = s.saturdayFontColor;
    headerColors_["wcell7"] = s.sundayFontColor;
  } else {
    headerColors_["wcell1"] = s.sundayFontColor;
    headerColors_["wcell7"] = s.saturdayFontColor;
  }
}

std::string CalendarPageCreatorInternal::fontOf(const std::string& itemType) const {
  const CalendarSettings& s = *settings_;
  if (itemType == "year") return s.yearFontFamily;
  if (itemType == "month") return s.monthFontFamily;
  if (isHeaderType(itemType) || isWeekType(itemType)) return s.dayOfWeekFontFamily;
  return s.dayFontFamily;
}

// Header types take the column colour from setUpHeaders; a type without an entry there falls back
// to the weekday colour.
std::string CalendarPageCreatorInternal::fillOf(const std::string& itemType) const {
  const CalendarSettings& s = *settings_;
  if (itemType == "year") return s.yearFontColor;
  if (itemType == "month") return s.monthFontColor;
  if (auto it = headerColors_.find(itemType); it != headerColors_.end()) return it->second;
  return s.weekdayFontColor;
}

std::string CalendarPageCreatorInternal::weekdayFill(int weekday) const {
  const CalendarSettings& s = *settings_;
  if (weekday == 0) return s.sundayFontColor;
  if (weekday == 6) return s.saturdayFontColor;
  return s.weekdayFontColor;
}

// A holiday wins over the weekend: a holiday on a Sunday gets holidayFontColor.
std::string CalendarPageCreatorInternal::dayFill(int year, int month, int day) const {
  int key = 0;
  if (dateKey(year, month, day, key) && settings_->holidayDates.count(key)) return settings_->holidayFontColor;
  return weekdayFill(dayOfWeek(year, month, day));
}

// 7·(X − 1) + Y − offset for cellXY; 0 outside the month.
int CalendarPageCreatorInternal::gridDay(const std::string& itemType, int year, int month) const {
  // std::stoi stops at the first non-digit, so "cell23" and "cell23-m" both give 23.
  const int n = std::stoi(itemType.substr(4));
  // Any first day other than Sunday is Monday, as the headers show it.
  const int firstDay = settings_->firstDayOfWeek != 0 ? 1 : 0;
  // The number of empty cells before the 1st. With Monday first, a month starting on Sunday gives
  // -1, which becomes 6.
  int offset = dayOfWeek(year, month, 1) - firstDay;
  if (offset < 0) offset += 7;
  // With n = 10X + Y, taking off 3X and 7 leaves 7(X - 1) + Y. February 2024 starts on a Thursday,
  // so with Sunday first the offset is 4: "cell15" gives 15 - 3 - 7 - 4 = 1, while "cell11" gives
  // -3 and stays empty.
  const int day = n - 3 * (n / 10) - 7 - offset;
  return day >= 1 && day <= daysOfMonth(year, month) ? day : 0;
}

void CalendarPageCreatorInternal::fillStandard(const CalendarItem& item, int year, int month) {
  const CalendarSettings& s = *settings_;
  const std::string& type = item.itemType;
  switch (getCellType(type)) {
    case 1:
      setGroupText(xml_, item.objectId, formatYearText(year, month, s.yearFormat), fillOf(type), fontOf(type));
      return;
    case 2:
      setGroupText(xml_, item.objectId, formatMonthText(month, s.monthFormat), fillOf(type), fontOf(type));
      return;
    case 3:
    case 4: {
      // In this layout weekNN and dayNN both carry a day of the month: "week05" and "day05" give
      // 5. The first shows that day's weekday name, the second its number.
      int n = isWeekType(type) ? std::stoi(type.substr(4)) : std::stoi(type.substr(3));
      // Templates have cells up to the longest month, so 30 in February is blanked like 0.
      if (n > daysOfMonth(year, month)) n = 0;
      if (n <= 0) {
        setGroupText(xml_, item.objectId, "", "", "");
        return;
      }
      if (getCellType(type) == 4) {
        setGroupText(xml_, item.objectId, std::to_string(n), dayFill(year, month, n), fontOf(type));
        return;
      }
      const int w = dayOfWeek(year, month, n);
      std::string name;
      if (s.dayOfWeekFormat == 0) name = formatWeekdayText(w, 0);
      if (s.dayOfWeekFormat == 1) name = englishWeekdays()[w];
      if (s.dayOfWeekFormat == 2) name = formatWeekdayText(w, 2);
      // Uses weekdayFill, not dayFill: the name of a holiday keeps its weekday colour, and only
      // the number turns to the holiday colour.
      setGroupText(xml_, item.objectId, name, weekdayFill(w), fontOf(type));
      return;
    }
    default:
      setGroupText(xml_, item.objectId, "", "", "");
  }
}

void CalendarPageCreatorInternal::fillGrid(const CalendarItem& item, int year, int month) {
  const std::string& type = item.itemType;
  switch (getCellType(type)) {
    case 1:
    case 2:
      fillStandard(item, year, month);
      return;
    case 3:
      // The map holds only "wcell1" to "wcell7", so at() throws std::out_of_range for weekNN or
      // "wcell8".
      setGroupText(xml_, item.objectId, headerLabels_.at(type), fillOf(type), fontOf(type));
      return;
    case 4: {
      const int d = gridDay(type, year, month);
      if (d > 0)
        setGroupText(xml_, item.objectId, std::to_string(d), dayFill(year, month, d), fontOf(type));
      else
        setGroupText(xml_, item.objectId, "", "", "");
      return;
    }
    default: {
      // Such a cell can hold two dates a week apart, for months that need a sixth row. March 2025
      // starts on a Saturday, so with Sunday first "cell51-m" gives 51 - 15 - 7 - 6 = 23 and also
      // shows 30, while "cell53-m" gives 25 alone, as 32 is past the month's end.
      const int d1 = gridDay(type, year, month);
      const int d2 = d1 > 0 && d1 + 7 <= daysOfMonth(year, month) ? d1 + 7 : 0;
      std::string t1, f1, font1, link, t2, f2, font2;
      if (d1 > 0) {
        t1 = std::to_string(d1);
        f1 = dayFill(year, month, d1);
        font1 = fontOf(type);
        // Both dates fall on the same weekday, so one separator, chosen by the first, suits the
        // pair.
        link = kSeparators[dayOfWeek(year, month, d1)];
      }
      if (d2 > 0) {
        t2 = std::to_string(d2);
        f2 = dayFill(year, month, d2);
        font2 = fontOf(type);
      }
      // The empty strings carry the decision: no second text selects the single variant, and no
      // text at all hides both.
      setCellContent(xml_, item.objectId, t1, f1, font1, t2, f2, font2, link);
    }
  }
}

}  // namespace orvane::workshelf
