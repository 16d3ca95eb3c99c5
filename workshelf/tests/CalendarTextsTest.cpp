/*
 * Checks the month, weekday and year texts that a calendar prints. The text functions read two
 * pieces of shared state: the names chosen by selectCalendarNames and the era table loaded by
 * loadGengoData. Both last beyond a call, so a test sets the one it depends on before it compares
 * texts.
 */
#include "workshelf/works/calendar/CalendarTexts.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

using namespace orvane::workshelf;

namespace {

const char* kTwoEras =
    "{ \"gengo\": [{ \"wareki\": \"昭和\",  \"begin_year\": 1926,  \"begin_month\": 12},"
    "{ \"wareki\": \"平成\",  \"begin_year\": 1989,  \"begin_month\": 1}]}";
// The last begin_year is a string, so the loader has to accept a year in either form.
const char* kThreeEras =
    R"({"gengo":[{"wareki":"昭和","begin_year":1926,"begin_month":12},)"
    R"({"wareki":"平成","begin_year":1989,"begin_month":1},{"wareki":"令和","begin_year":"2019","begin_month":5}]})";

}  // namespace

TEST(CalendarTexts, EveryLocaleHasAllThreeTables) {
  ASSERT_EQ(calendarLocales().size(), 20u);
  for (const std::string& locale : calendarLocales()) {
    selectCalendarNames(locale);
    for (int m = 1; m <= 12; ++m) EXPECT_FALSE(formatMonthText(m, "Native").empty()) << locale << m;
    for (int w = 0; w < 7; ++w) {
      EXPECT_FALSE(formatWeekdayText(w, 0).empty()) << locale << w;
      EXPECT_FALSE(formatWeekdayText(w, 2).empty()) << locale << w;
    }
  }
  struct Case { const char* locale; int month; const char* monthText; int weekday; const char* shortText; const char* fullText; };
  // Weekday format 0 is the short name and 2 the full one. The Finnish Mar is November, marraskuu,
  // not March.
  for (const Case& c : {Case{"ja_JP", 10, "10月", 0, "日", "日曜日"}, {"pl_PL", 10, "paź", 3, "ŚRO", "Środa"},
                        {"fi_FI", 11, "Mar", 0, "SU", "sunnuntai"}, {"pt_BR", 2, "Fev", 1, "SEG", "Segunda-feira"},
                        {"pt_BR", 2, "Fev", 2, "TER", "Terça"}, {"th_TH", 1, "ม.ค.", 4, "พฤ.", "วันพฤหัสบดี"},
                        {"zh_TW", 12, "12月", 6, "週六", "星期六"}, {"en_US", 5, "May", 6, "SAT", "Saturday"}}) {
    selectCalendarNames(c.locale);
    EXPECT_EQ(formatMonthText(c.month, "Native"), c.monthText) << c.locale;
    EXPECT_EQ(formatWeekdayText(c.weekday, 0), c.shortText) << c.locale;
    EXPECT_EQ(formatWeekdayText(c.weekday, 2), c.fullText) << c.locale;
  }
}

TEST(CalendarTexts, UnknownLocaleKeepsTheSelection) {
  selectCalendarNames("de_DE");
  // The lookup has to fail before the selection is changed; the German Mrz shows that it is still
  // in place.
  EXPECT_THROW(selectCalendarNames("de_AT"), std::out_of_range);
  EXPECT_EQ(formatMonthText(3, "Native"), "Mrz");
}

TEST(CalendarTexts, MonthYearAndWeekdayModes) {
  selectCalendarNames("fr_FR");
  struct Case { int month; const char* mode; const char* text; };
  // Native follows the selected locale, while English and Japanese do not. Modes are
  // case-sensitive, and an unknown one gives an empty text instead of an error.
  for (const Case& c : {Case{12, "English", "Dec"}, {2, "Native", "Fév"}, {2, "None", "2"}, {7, "Japanese", "7月"},
                        {7, "native", ""}, {7, "", ""}}) {
    EXPECT_EQ(formatMonthText(c.month, c.mode), c.text) << c.mode;
  }
  // The month is checked even for None, which prints just its number.
  EXPECT_THROW(formatMonthText(13, "None"), std::exception);
  EXPECT_THROW(formatMonthText(0, "English"), std::exception);
  EXPECT_THROW(formatWeekdayText(7, 0), std::exception);
  EXPECT_THROW(formatWeekdayText(-1, 2), std::exception);
  // Format 1 has no text here, so the English short name that a standard page shows for it comes
  // from outside this function.
  EXPECT_EQ(formatWeekdayText(3, 1), "");

  EXPECT_EQ(formatYearText(2025, 1, "None"), "2025");
  EXPECT_EQ(formatYearText(2025, 1, "Native"), "2025年");
  EXPECT_EQ(formatYearText(2025, 1, "Gregorian"), "");
}

TEST(CalendarTexts, EraYears) {
  struct Case { int year; int month; const char* text; };
  loadGengoData(kTwoEras);
  // The era year is year - begin year + 1, so 1988 gives 1988 - 1926 + 1 = 63, and the first year
  // is written 元年. The month decides too: November 1926 comes before the first era and stays a
  // plain number.
  for (const Case& c : {Case{1926, 11, "1926"}, {1900, 12, "1900"}, {1926, 12, "昭和元年"}, {1988, 12, "昭和63年"},
                        {1989, 1, "平成元年"}, {2025, 6, "平成37年"}, {9999, 12, "平成8011年"}}) {
    EXPECT_EQ(formatYearText(c.year, c.month, "JapaneseCalendar"), c.text) << c.year << "-" << c.month;
  }
  loadGengoData(kThreeEras);
  // A new load replaces the table. The era changes within 2019: April is still year 31 of the
  // second era, May is the first year of the third.
  for (const Case& c : {Case{2019, 4, "平成31年"}, {2019, 5, "令和元年"}, {2025, 1, "令和7年"}}) {
    EXPECT_EQ(formatYearText(c.year, c.month, "JapaneseCalendar"), c.text) << c.year << "-" << c.month;
  }
  // Unreadable data raises no error. Years then count from 1 without an era name, so 2025 keeps
  // its number and year 1 becomes 元年.
  loadGengoData("not json");
  EXPECT_EQ(formatYearText(2025, 1, "JapaneseCalendar"), "2025年");
  EXPECT_EQ(formatYearText(1, 1, "JapaneseCalendar"), "元年");
}

// A second start-up loads the table again; the list must not grow.
TEST(CalendarTexts, LoadingTheEraTableTwiceKeepsEachEraOnce) {
  loadGengoData(kTwoEras);
  loadGengoData(kTwoEras);
  const std::vector<Era> eras = loadedEras();
  ASSERT_EQ(eras.size(), 2u);
  EXPECT_EQ(eras[1].wareki, "平成");
  EXPECT_EQ(eras[1].beginYear, 1989);
  EXPECT_EQ(eras[0].beginMonth, 12);
}
