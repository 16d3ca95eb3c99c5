#pragma once
// The texts of calendar cells: years (plain, with the year sign, or in the
// Japanese era calendar), months and weekday names for the 20 calendar
// locales. The selected tables and the era list are process-wide; they are
// replaced at start-up and read by any command thread, under one lock.
#include <array>
#include <string>
#include <vector>

namespace orvane::workshelf {

inline constexpr const char* kJapaneseLanguage = "ja";
inline constexpr const char* kJapaneseLocale = "ja_JP";

// The 20 locales that have calendar names, in table order.
const std::vector<std::string>& calendarLocales();
// "SUN" ... "SAT", Sunday first.
const std::array<const char*, 7>& englishWeekdays();

// Selects the month, short and full weekday tables of a locale. Throws
// std::out_of_range for a locale outside the 20, leaving the selection as it was.
void selectCalendarNames(const std::string& locale);

// Format 0 short, 2 full, other formats "". Throws std::exception for an
// index outside 0..6 (0 = Sunday).
std::string formatWeekdayText(int weekday, int format);
// Modes "None", "Native", "Japanese", "English"; others "". Throws
// std::exception for a month outside 1..12.
std::string formatMonthText(int month, const std::string& mode);
// Modes "None", "Native", "JapaneseCalendar"; others "".
std::string formatYearText(int year, int month, const std::string& mode);

// Replaces the era list by the "gengo" array of the JSON text (oldest era
// first). A text that does not parse, or has no such array, empties the list.
void loadGengoData(const std::string& json);

struct Era {
  std::string wareki;
  int beginYear = 0;
  int beginMonth = 0;
};
std::vector<Era> loadedEras();

}  // namespace orvane::workshelf
