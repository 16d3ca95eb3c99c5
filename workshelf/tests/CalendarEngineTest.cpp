/*
 * Checks calendar date arithmetic, the recognition of item types, the filling of SVG pages, and
 * the reading and writing of calendar settings. The page tests build a small SVG whose group ids
 * equal the item types, run a page creator over it, and query the resulting texts, colours and
 * visibility with XPath. January 2025 is the usual month: it begins on a Wednesday, so with Sunday
 * first the day in row r, column c is (r - 1) * 7 + c - 3. The selected locale outlives a test, so
 * tests that check weekday or month names select one first.
 */
#include "workshelf/works/calendar/CalendarEngine.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "TempDir.h"
#include "workshelf/works/calendar/CalendarTexts.h"
#include "workshelf/works/template/TemplateXml.h"

using namespace orvane::workshelf;

namespace {

// A page with one group per item type, its id the type itself; a two-day
// cell has the single-day and the two-day sub-group and a separator use.
std::string pageWith(const std::vector<std::string>& types) {
  // The default namespace puts the elements in the SVG namespace, which is why cellOf compares
  // name() instead of using plain element names in its paths. The xlink prefix must be declared
  // too, or the href of the separator use could not be read as a namespaced attribute.
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)";
  for (const std::string& t : types) {
    // A two-day cell starts with its single-day sub-group shown and the two-day one hidden, so a
    // test can see the creator swap them. Its text elements come in the order single day, first of
    // two, second of two, and cellOf returns texts and fills in that order. The letters and the
    // question mark are placeholders: an empty text in a result means that the creator cleared it.
    if (t.size() > 2 && t.ends_with("-m"))
      svg += "<g id=\"" + t + R"("><g display="inline"><g><text x="0">d</text></g></g>)" +
             R"(<g display="none"><g><text x="0">a</text><text x="1">b</text></g><use xlink:href="#x"/></g></g>)";
    else
      svg += "<g id=\"" + t + R"("><text x="0">?</text></g>)";
  }
  return svg + "</svg>";
}

// Puts all types into one block and uses each type as the item's id as well, matching the group
// ids from pageWith. The basismonth belongs to the block, so its shift applies to all items in it.
std::vector<std::shared_ptr<CalendarItems>> blockOf(const std::vector<std::string>& types,
                                                    const std::string& basismonth = "0") {
  auto block = std::make_shared<CalendarItems>();
  block->basismonth = basismonth;
  for (const std::string& t : types) block->items.push_back(std::make_shared<CalendarItem>(CalendarItem{t, t}));
  return {block};
}

// What a filled page shows in one group.
struct Cell {
  std::vector<std::string> texts;  // of every text element below the group
  std::vector<std::string> fills;
  std::vector<std::string> displays;  // of the two-day cell's sub-groups
  // The xlink:href of the first use element below the group.
  std::string link;
};

Cell cellOf(const std::string& page, const std::string& id) {
  Cell cell;
  Xml doc;
  // A page that does not parse gives empty lists, so the caller's comparison of whole lists fails
  // rather than this helper.
  if (!doc.parse(page)) return cell;
  // The id is passed as the XPath variable $id, so it needs no quoting inside the expression. The
  // double slash finds text at any depth, which covers both sub-groups of a two-day cell.
  xmlXPathObjectPtr r = doc.evaluate("//*[@id=$id]//*[name()='text']", {{"id", id}});
  for (int i = 0; r && i < r->nodesetval->nodeNr; ++i) {
    cell.texts.push_back(Xml::content(r->nodesetval->nodeTab[i]));
    cell.fills.push_back(Xml::attribute(r->nodesetval->nodeTab[i], "fill"));
  }
  if (r) xmlXPathFreeObject(r);
  // The single slash keeps this to direct children. Those carry the display attribute; the g
  // nested inside each would only add empty entries.
  r = doc.evaluate("//*[@id=$id]/*[name()='g']", {{"id", id}});
  for (int i = 0; r && i < r->nodesetval->nodeNr; ++i)
    cell.displays.push_back(Xml::attribute(r->nodesetval->nodeTab[i], "display"));
  if (r) xmlXPathFreeObject(r);
  r = doc.evaluate("//*[@id=$id]//*[name()='use']", {{"id", id}});
  if (r) {
    // xmlGetNsProp returns an allocated string, so it is copied into link and then released with
    // xmlFree. A missing attribute comes back as null and becomes an empty link.
    xmlChar* href = xmlGetNsProp(r->nodesetval->nodeTab[0], BAD_CAST "href", BAD_CAST "http://www.w3.org/1999/xlink");
    cell.link = href ? reinterpret_cast<const char*>(href) : "";
    xmlFree(href);
  }
  if (r) xmlXPathFreeObject(r);
  return cell;
}

// Fills one page from start to end. The settings are taken by value and copied into a shared
// object, so a caller can change its own and call again. The pageIndex counts from 0, and each
// page moves on by monthsPerPage months.
std::string fill(const std::string& type, const std::vector<std::string>& types, CalendarSettings settings,
                 const std::string& calendarType = "grid", int pageIndex = 0, int monthsPerPage = 1,
                 const std::string& basismonth = "0") {
  auto items = blockOf(types, basismonth);
  auto creator = CalendarPageCreatorInternal::create(calendarType, monthsPerPage, items,
                                                     std::make_shared<CalendarSettings>(settings));
  std::string out;
  creator->createPage(out, pageWith(types), pageIndex);
  return out;
}

// The format None writes year and month as plain numbers, whatever locale is selected. The four
// colours differ, so a fill in the result tells which rule chose it.
CalendarSettings january2025(int firstDayOfWeek = 0) {
  CalendarSettings s;
  s.startYear = 2025;
  s.startMonth = 1;
  s.firstDayOfWeek = firstDayOfWeek;
  s.sundayFontColor = "red";
  s.saturdayFontColor = "blue";
  s.weekdayFontColor = "black";
  s.holidayFontColor = "green";
  s.yearFormat = "None";
  s.monthFormat = "None";
  return s;
}

std::shared_ptr<CalendarSettings> settingsFrom(const std::string& json) {
  return CalendarSettings::fromJson(JsonNode(json));
}

}  // namespace

TEST(CalendarEngine, DatesAndCellTypes) {
  struct Day { int y, m, d, weekday; };
  // Weekdays count from 0 for Sunday: 1 January 2025, a Wednesday, gives 3. The rows for 2000 and
  // 1900 lie on both sides of the century rule, as 1900 has no 29 February.
  for (const Day& c : {Day{2025, 1, 1, 3}, {2026, 1, 1, 4}, {2000, 2, 29, 2}, {2024, 3, 1, 5}, {1926, 12, 25, 6},
                       {2025, 12, 31, 3}, {1900, 3, 1, 4}}) {
    EXPECT_EQ(dayOfWeek(c.y, c.m, c.d), c.weekday) << c.y << "-" << c.m << "-" << c.d;
  }
  struct Month { int y, m, days; };
  for (const Month& c : {Month{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2025, 4, 30},
                         {2025, 11, 30}, {2025, 12, 31}, {2025, 7, 31}}) {
    EXPECT_EQ(daysOfMonth(c.y, c.m), c.days) << c.y << "-" << c.m;
  }
  struct Type { const char* type; int kind; };
  // Kinds 1 and 2 are the exact words year and month, 3 is a weekday label, 5 a two-day cell, and
  // 4 takes the rest, even the empty string. Length counts: week01 and week9 are 3 but week123 is
  // 4, and cell4-m, with one digit too few, is 4 instead of 5. Case counts as well, as Year shows.
  for (const Type& c : {Type{"week01", 3}, {"week9", 3}, {"week123", 4}, {"wcell7", 3}, {"wcell10", 4},
                        {"cell45-m", 5}, {"cell4-m", 4}, {"year", 1}, {"month", 2}, {"day05", 4}, {"cell11", 4},
                        {"Year", 4}, {"", 4}}) {
    EXPECT_EQ(getCellType(c.type), c.kind) << c.type;
  }
  struct Basis { const char* text; int offset; };
  // The numbers on both sides of the sign are combined, so 10+12 gives 22 and 0-2 gives -2. A text
  // without that full form, or with three digits in front as in 100+1, means no shift and is not
  // an error.
  for (const Basis& c : {Basis{"0+1", 1}, {"10+12", 22}, {"0-1", -1}, {"0-2", -2}, {"1", 0}, {"", 0},
                         {"100+1", 0}, {"+1", 0}, {"1+", 0}, {"1+-1", 0}}) {
    EXPECT_EQ(basismonthOffset(c.text), c.offset) << c.text;
  }
}

TEST(CalendarEngine, GridJanuary2025) {
  const std::vector<std::string> types = {"cell11", "cell12", "cell13", "cell14", "cell55", "cell56",
                                          "cell57", "cell45-m", "cell46-m", "cell47-m"};
  const std::string sunday = fill("", types, january2025(0));
  struct Case { const char* id; std::vector<std::string> texts; };
  // The digits of an id are row and column. cell13 lies just before the 1st and cell57 would be
  // the 32nd, so both are cleared, while cell55 is 28 + 5 - 3 = 30.
  for (const Case& c : {Case{"cell11", {""}}, {"cell13", {""}}, {"cell14", {"1"}}, {"cell55", {"30"}},
                        {"cell56", {"31"}}, {"cell57", {""}}}) {
    EXPECT_EQ(cellOf(sunday, c.id).texts, c.texts) << c.id;
  }
  // Row 4, column 5 is 21 + 5 - 3 = 23, and a week later the 30th is still in January, so the
  // two-day sub-group is shown. The hidden single-day text receives 23 as well, hence three texts.
  const Cell twoDays = cellOf(sunday, "cell45-m");
  EXPECT_EQ(twoDays.displays, (std::vector<std::string>{"none", "inline"}));
  EXPECT_EQ(twoDays.texts, (std::vector<std::string>{"23", "23", "30"}));
  // A week after the 25th is already February, so the single-day sub-group stays visible.
  const Cell single = cellOf(sunday, "cell47-m");
  EXPECT_EQ(single.displays, (std::vector<std::string>{"inline", "none"}));
  EXPECT_EQ(single.texts[0], "25");
  EXPECT_EQ(single.fills[0], "blue");  // a Saturday
  const Cell friday = cellOf(sunday, "cell46-m");
  EXPECT_EQ(friday.texts, (std::vector<std::string>{"24", "24", "31"}));
  // The separator's link is rewritten from the placeholder #x to one for the weekday of the cell.
  EXPECT_EQ(friday.link, "#tvx_svg_separator_fri");

  // With Monday first, the Wednesday on which the month begins moves from column 4 to column 3.
  const std::string monday = fill("", types, january2025(1));
  EXPECT_EQ(cellOf(monday, "cell13").texts, std::vector<std::string>{"1"});
  EXPECT_EQ(cellOf(monday, "cell12").texts, std::vector<std::string>{""});
  // Any first day but Sunday is Monday, for the days as for the headers.
  EXPECT_EQ(cellOf(fill("", types, january2025(3)), "cell13").texts, std::vector<std::string>{"1"});
}

TEST(CalendarEngine, GridHeadersFollowTheWeekStart) {
  selectCalendarNames("en_US");
  const std::vector<std::string> headers = {"wcell1", "wcell6", "wcell7"};
  struct Case { int firstDay; int format; std::vector<std::string> labels; std::vector<std::string> fills; };
  // The colour follows the weekday and not the column: with Monday first, blue is in column 6 and
  // red in column 7. The last row shows that a grid header keeps the short name with
  // dayOfWeekFormat 2, which gives the full name in the standard layout.
  for (const Case& c : {Case{0, 0, {"SUN", "FRI", "SAT"}, {"red", "black", "blue"}},
                        {1, 0, {"MON", "SAT", "SUN"}, {"black", "blue", "red"}},
                        {0, 2, {"SUN", "FRI", "SAT"}, {"red", "black", "blue"}}}) {
    CalendarSettings s = january2025(c.firstDay);
    s.dayOfWeekFormat = c.format;
    const std::string page = fill("", headers, s);
    for (size_t i = 0; i < headers.size(); ++i) {
      EXPECT_EQ(cellOf(page, headers[i]).texts[0], c.labels[i]) << headers[i];
      EXPECT_EQ(cellOf(page, headers[i]).fills[0], c.fills[i]) << headers[i];
    }
  }
  selectCalendarNames("ja_JP");
  EXPECT_EQ(cellOf(fill("", headers, january2025(0)), "wcell1").texts[0], "日");
}

TEST(CalendarEngine, StandardLayoutWeekdayNamesAndDays) {
  selectCalendarNames("de_DE");
  CalendarSettings s = january2025(0);
  s.dayOfWeekFormat = 2;
  // In this layout the number in a week or day item is the day of the month. So week05 is the
  // weekday of 5 January, a Sunday, and week32 and day32 lie past the end of the month and end up
  // with neither text nor colour.
  const std::vector<std::string> types = {"week01", "week05", "week32", "day01", "day31", "day32", "year", "month", "cell45-m"};
  std::string page = fill("", types, s, "standard");
  struct Case { const char* id; const char* text; const char* fill; };
  for (const Case& c : {Case{"week01", "Mittwoch", "black"}, {"week05", "Sonntag", "red"}, {"week32", "", ""},
                        {"day01", "1", "black"}, {"day31", "31", "black"}, {"day32", "", ""},
                        {"year", "2025", ""}, {"month", "1", ""}}) {
    const Cell cell = cellOf(page, c.id);
    EXPECT_EQ(cell.texts[0], c.text) << c.id;
    EXPECT_EQ(cell.fills[0], c.fill) << c.id;
  }
  // The standard layout accepts a two-day cell without an error but gives its texts no colour.
  EXPECT_EQ(cellOf(page, "cell45-m").fills, (std::vector<std::string>{"", "", ""}));
  // Format 1 is the English short name: de_DE is still selected, yet the result is WED.
  s.dayOfWeekFormat = 1;
  EXPECT_EQ(cellOf(fill("", {"week01"}, s, "standard"), "week01").texts[0], "WED");
}

TEST(CalendarEngine, ItemTypesWithoutANumberFailAndLeaveTheOutput) {
  struct Case { const char* type; const char* calendarType; bool invalid; };
  // The two exceptions are siblings under std::logic_error, so EXPECT_THROW tells them apart. In
  // the grid, cellxy has no digits to read and gives invalid_argument, while wcell8 goes past the
  // seven weekdays and gives out_of_range. The layout matters too: cell11 is valid in a grid but
  // refused by the standard layout.
  for (const Case& c : {Case{"wcell1", "standard", true}, {"cell11", "standard", true}, {"week01", "grid", false},
                        {"wcell8", "grid", false}, {"cellxy", "grid", true}, {"ce", "grid", false}}) {
    auto items = blockOf({c.type});
    auto creator = CalendarPageCreatorInternal::create(c.calendarType, 1, items,
                                                       std::make_shared<CalendarSettings>(january2025()));
    std::string out = "untouched";
    if (c.invalid)
      EXPECT_THROW(creator->createPage(out, pageWith({c.type}), 0), std::invalid_argument) << c.type;
    else
      EXPECT_THROW(creator->createPage(out, pageWith({c.type}), 0), std::out_of_range) << c.type;
    // A fill that throws must not have touched the caller's string, not even partly.
    EXPECT_EQ(out, "untouched");
  }
  auto items = blockOf({"cell11"});
  auto creator = CalendarPageCreatorInternal::create("grid", 1, items, std::make_shared<CalendarSettings>());
  std::string out = "x";
  // Malformed SVG does not throw, unlike a bad item type: the output is replaced by an empty
  // string.
  creator->createPage(out, "<svg", 0);
  EXPECT_EQ(out, "");
}

TEST(CalendarEngine, PagesAndBasisMonths) {
  CalendarSettings s = january2025();
  s.startYear = 2025;
  s.startMonth = 11;
  struct Case { int page; const char* year; const char* month; };
  // Page p begins 2 * p months after November 2025, so page 7 is 14 months on, in January 2027.
  for (const Case& c : {Case{0, "2025", "11"}, {1, "2026", "1"}, {2, "2026", "3"}, {7, "2027", "1"}}) {
    const std::string page = fill("", {"year", "month"}, s, "grid", c.page, 2);
    EXPECT_EQ(cellOf(page, "year").texts[0], c.year) << c.page;
    EXPECT_EQ(cellOf(page, "month").texts[0], c.month) << c.page;
  }
  s = january2025();
  struct Basis { const char* basis; const char* year; const char* month; };
  // The block's shift is added to the start month and may cross a year either way: 0-1 from
  // January 2025 is December 2024, and 0+12 is January 2026. A plain 1 has no sign and shifts
  // nothing.
  for (const Basis& c : {Basis{"0-1", "2024", "12"}, {"0-2", "2024", "11"}, {"1", "2025", "1"}, {"0+11", "2025", "12"}, {"0+12", "2026", "1"}}) {
    const std::string page = fill("", {"year", "month"}, s, "grid", 0, 1, c.basis);
    EXPECT_EQ(cellOf(page, "year").texts[0], c.year) << c.basis;
    EXPECT_EQ(cellOf(page, "month").texts[0], c.month) << c.basis;
  }
}

TEST(CalendarEngine, HolidayExpansion) {
  // A dayType of 0 is a fixed date, and a month or year of 0 stands for each one in the span.
  // Months without a 31st are left out. Whole calendar years are expanded: twelve months from
  // January 2025 lead into 2026, so that year is covered to its end.
  auto s = settingsFrom(R"({"style":{"common":{"start":{"year":2025,"month":1},"range":12}},
      "holidays":[{"dayType":0,"day":31,"month":0,"year":0}]})");
  EXPECT_EQ(s->holidayDates, (std::set<int>{20250131, 20250331, 20250531, 20250731, 20250831, 20251031, 20251231,
                                            20260131, 20260331, 20260531, 20260731, 20260831, 20261031, 20261231}));
  // The first entry is the second Monday of January: the Mondays are the 6th and the 13th. It is
  // kept although it lies before the June start, because the year is expanded as a whole. The
  // second entry names its own year and is kept though 2030 is outside the range.
  s = settingsFrom(R"({"style":{"common":{"start":{"year":2025,"month":6}}},
      "holidays":[{"dayType":2,"day":1,"month":1,"year":0},{"dayType":0,"day":3,"month":5,"year":2030}]})");
  EXPECT_EQ(s->holidayDates, (std::set<int>{20250113, 20300503}));

  // Here day 0 is Sunday, and dayType 7 selects the same dates as 1, the first Sunday of each
  // month. The missing month and year count as 0, so the year yields twelve dates.
  auto first = settingsFrom(R"({"style":{"common":{"start":{"year":2025,"month":1}}},"holidays":[{"dayType":7,"day":0}]})");
  auto one = settingsFrom(R"({"style":{"common":{"start":{"year":2025,"month":1}}},"holidays":[{"dayType":1,"day":0}]})");
  EXPECT_EQ(first->holidayDates, one->holidayDates);
  EXPECT_EQ(first->holidayDates.size(), 12u);
  EXPECT_TRUE(first->holidayDates.count(20250105));
  // A month without a fifth Sunday adds nothing; March, June, August and November 2025 have one.
  auto fifth = settingsFrom(R"({"style":{"common":{"start":{"year":2025,"month":1}}},"holidays":[{"dayType":5,"day":0}]})");
  EXPECT_EQ(fifth->holidayDates.size(), 4u);  // months with five Sundays in 2025

  // A range from a work is clamped rather than expanded over millions of years.
  auto huge = settingsFrom(R"({"style":{"common":{"start":{"year":2147480000,"month":12},"range":2147483647}},
      "holidays":[{"dayType":0,"day":1}]})");
  // Dates are stored as the int yyyymmdd, which cannot hold a year of 2147480000, so the set stays
  // empty.
  EXPECT_TRUE(huge->holidayDates.empty());
  auto wide = settingsFrom(R"({"style":{"common":{"start":{"year":2025,"month":1},"range":2147483647}},
      "holidays":[{"dayType":0,"day":1}]})");
  // The 132 dates are the first of each month over eleven whole calendar years.
  EXPECT_EQ(wide->holidayDates.size(), 12u * 11);
}

TEST(CalendarEngine, HolidayOnSundayTakesTheHolidayColour) {
  CalendarSettings s = january2025();
  s.holidays = {nlohmann::json{{"dayType", 0}, {"day", 5}, {"month", 1}, {"year", 2025}}};
  // Entries assigned directly to holidays have no effect until this call turns them into
  // holidayDates; fromJson delivers them already expanded.
  s.expandHolidays();
  // cell21 is 7 + 1 - 3 = 5, both a Sunday and a holiday, and the holiday colour wins over red.
  // cell22 is the 6th, an ordinary Monday.
  const std::string page = fill("", {"cell21", "cell22"}, s);
  EXPECT_EQ(cellOf(page, "cell21").texts[0], "5");
  EXPECT_EQ(cellOf(page, "cell21").fills[0], "green");
  EXPECT_EQ(cellOf(page, "cell22").fills[0], "black");
}

TEST(CalendarEngine, SettingsFromAndToJson) {
  auto empty = settingsFrom("{}");
  EXPECT_EQ(empty->range, 1);
  EXPECT_EQ(empty->dayOfWeekFormat, 0);
  EXPECT_EQ(empty->startMonth, 0);
  EXPECT_EQ(empty->dayFontFamily, "");
  // Numbers may arrive as strings, as dayOfWeekFormat and month do here. The absent range falls
  // back to 1.
  auto s = settingsFrom(R"({"style":{"common":{"dayOfWeekFormat":"2","firstDayOfWeek":1,"start":{"month":"3","year":2030}},
      "day":{"sundayFontColor":"#f00","dayFontFamily":"Serif"},"month":{"format":"English"},"year":{"fontColor":"#00f"}}})");
  EXPECT_EQ(s->dayOfWeekFormat, 2);
  EXPECT_EQ(s->firstDayOfWeek, 1);
  EXPECT_EQ(s->range, 1);
  EXPECT_EQ(s->startMonth, 3);
  EXPECT_EQ(s->sundayFontColor, "#f00");
  EXPECT_EQ(s->monthFormat, "English");
  EXPECT_EQ(s->yearFontColor, "#00f");

  // The node already holds keys that are no calendar settings. toJson has to merge into the nested
  // objects; replacing style or common as a whole would lose keep and extra.
  JsonNode node(R"({"other":1,"style":{"keep":true,"common":{"extra":"x"}},"holidays":[]})");
  s->setYearFormat("JapaneseCalendar");
  s->toJson(node);
  const nlohmann::json& v = node.value();
  EXPECT_EQ(v["other"], 1);
  EXPECT_EQ(v["style"]["keep"], true);
  EXPECT_EQ(v["style"]["common"]["extra"], "x");
  // The month was read from the string "3" and is written back as a number.
  EXPECT_EQ(v["style"]["common"]["start"]["month"], 3);
  EXPECT_EQ(v["style"]["common"]["dayOfWeekFormat"], 2);
  EXPECT_EQ(v["style"]["year"]["format"], "JapaneseCalendar");
  EXPECT_EQ(v["style"]["day"]["dayFontFamily"], "Serif");
  EXPECT_EQ(settingsFrom(node.toString())->yearFormat, "JapaneseCalendar");
}

TEST(CalendarEngine, FixturePageFromItsLayout) {
  // The source tree from the test's environment: __FILE__ may be relative to another folder.
  const char* source = std::getenv("ORVANE_SOURCE_DIR");
  const std::string dir =
      (source ? std::filesystem::path(source) / "workshelf/tests" : std::filesystem::path(__FILE__).parent_path())
          .string() +
      "/fixtures/calendar/";
  std::vector<std::shared_ptr<TemplateXml::CalendarItems>> read;
  TemplateXml::getCalendarItems(slurp(dir + "grid-layout.xml"), read);
  auto items = toCalendarItems(read);
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0]->items.size(), 2u + 7 + 35);
  selectCalendarNames("en_US");
  CalendarSettings s = january2025();
  s.startMonth = 3;  // March 2025 begins on a Saturday and spans six weeks
  s.monthFormat = "English";
  auto creator = CalendarPageCreatorInternal::create("grid", 1, items, std::make_shared<CalendarSettings>(s));
  std::string out;
  creator->createPage(out, slurp(dir + "grid-page.svg"), 0);
  EXPECT_EQ(cellOf(out, "cal_month").texts[0], "Mar");
  EXPECT_EQ(cellOf(out, "cal_cell17").texts[0], "1");
  // Six places are empty before the 1st, so row 5, column 1 is 28 + 1 - 6 = 23. The layout has
  // only five rows, so the 30th shares that cell. Column 3 is the 25th, which has no partner a
  // week later and is shown as a single day.
  EXPECT_EQ(cellOf(out, "cal_cell51-m").texts, (std::vector<std::string>{"23", "23", "30"}));
  EXPECT_EQ(cellOf(out, "cal_cell53-m").displays, (std::vector<std::string>{"inline", "none"}));
}
