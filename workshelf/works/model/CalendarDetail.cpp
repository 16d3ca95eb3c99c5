// The calendar detail screen: its choices, and the work rebuilt from them.
#include "workshelf/base/JsonNode.h"
#include "workshelf/works/calendar/CalendarTexts.h"
#include "workshelf/works/model/WorkBuilder.h"
#include "workshelf/works/model/WorkJson.h"

namespace orvane::workshelf {

using nlohmann::json;
using namespace workjson;

namespace {

// The code is what a setting stores and the label is what the screen shows.
json choice(const std::string& code, const std::string& label) {
  return json{{"code", code}, {"displayValue", label}};
}

bool isJapanese(const std::string& locale) { return locale == kJapaneseLanguage || locale == kJapaneseLocale; }

json pageOf(const json& pageData, const json& pageSettings, const json& pageInfo) {
  return json{{"pageData", pageData}, {"pageSettings", pageSettings}, {"pageInfo", pageInfo}};
}

}  // namespace

// The labels are built from the submitted settings, so the screen shows the choices as they would
// look for its own start month and year. Which choices exist depends on the locale, which is read
// under the lock.
std::string WorkBuilder::getCalendarDetailInfo(const std::string& calendarSettings) {
  std::lock_guard lock(mutex_);
  const auto settings = calendarSettingsOf(parseObject(calendarSettings));
  const bool japanese = isJapanese(locale_);
  json answer = json::object();

  // The holder is declared outside the call so that it lives as long as the pointer that comes
  // back.
  json holidaysHolder;
  const json* holidays = userHolidayArray(holidaysHolder);
  answer["holidayList"] = holidays != nullptr ? *holidays : json::array();

  answer["dayOfWeekFormatList"] =
      japanese ? json::array({choice("0", "Japanese"), choice("1", "English(3)")}) : json::array({choice("0", "")});
  answer["firstDayOfWeekList"] = json::array({choice("0", formatWeekdayText(0, 2)), choice("1", formatWeekdayText(1, 2))});
  json prefixes = json::array();
  for (int i = 1; i <= 5; ++i) prefixes.push_back(choice(std::to_string(i), std::to_string(i)));
  answer["holidayWeekdayPrefixList"] = prefixes;
  json suffixes = json::array();
  for (int i = 0; i <= 6; ++i) suffixes.push_back(choice(std::to_string(i), formatWeekdayText(i, 2)));
  answer["holidayWeekdaySuffixList"] = suffixes;

  const int month = settings->startMonth;
  const int year = settings->startYear;
  // "None" shows the bare number, so a start month of 4 reads "4"; the other formats are worded by
  // formatMonthText.
  json months = json::array({choice("None", std::to_string(month)), choice("Native", formatMonthText(month, "Native"))});
  if (japanese) months.push_back(choice("English", formatMonthText(month, "English")));
  answer["monthTextFormatList"] = months;
  json years = json::array({choice("None", std::to_string(year))});
  if (japanese) {
    years.push_back(choice("Native", formatYearText(year, month, "Native")));
    // The era format is offered only when eras are loaded.
    if (!loadedEras().empty()) years.push_back(choice("JapaneseCalendar", formatYearText(year, month, "JapaneseCalendar")));
  }
  answer["yearTextFormatList"] = years;

  return answerText(std::move(answer));
}

// Writes the settings into the work, then refills its pages in order. Existing pages keep their
// own layout and settings; surplus ones are dropped, and missing ones are made from the first
// template.
std::string WorkBuilder::updateCalendarDetail(const std::string& workJson, const std::string& calendarSettings) {
  std::lock_guard lock(mutex_);
  json work = parseObject(workJson);
  const auto settings = calendarSettingsOf(parseObject(calendarSettings));

  // A reference into the work, so the writes below change the answer directly.
  json& calendar = objectAt(work, {"workSettings", "detailSettings", "calendarSettings"});
  writeCalendarSettings(*settings, calendar);
  json holidaysHolder;
  // Without a user holiday array this step leaves the "holidays" entry alone.
  if (const json* holidays = userHolidayArray(holidaysHolder)) calendar["holidays"] = *holidays;

  // A copy, because the work's page list is replaced at the end.
  const json oldPages = arrayAt(work, "pages");
  json pages = json::array();
  int index = 0;
  int count = 0;
  json lastSettings = json::object();
  json lastInfo = json::object();
  // Each page is copied too, so lookups that change it do not touch the old list.
  for (json page : oldPages) {
    if (!page.is_object()) page = json::object();
    json& pageSettings = objectAt(page, {"pageSettings"});
    const json layout = defaultCalendarSettings(pageSettings);
    const auto items = calendarItemsOf(layout);
    const int monthsPerPage = layoutMonthsOf(layout);
    // The first page's layout fixes the page count for the whole work, even if later pages show
    // another number of months. Without old pages the count stays 0, and no template page is added
    // either.
    if (count == 0) count = calendarPageCount(monthsPerPage, *settings);
    const std::string pageData = stringOf(page, "pageData");
    const json pageInfo = objectAt(page, {"pageInfo"});
    auto creator = CalendarPageCreatorInternal::create(stringOf(layout, "calendartype"), monthsPerPage, items, settings);
    std::string filled;
    // The index tells the creator which page of the calendar to fill, so it must advance once per
    // page, across both loops.
    creator->createPage(filled, pageData, index);
    // A page whose SVG cannot be filled keeps what it showed.
    pages.push_back(pageOf(filled.empty() ? pageData : filled, pageSettings, pageInfo));
    lastSettings = pageSettings;
    lastInfo = pageInfo;
    // Ends the loop once enough pages exist: with a count of 6 and 8 old pages, the last two are
    // left out.
    if (++index >= count) break;
  }

  json& templates = arrayAt(work, "templates");
  // Runs only when the old pages did not suffice and the first template is an object; otherwise
  // the work keeps fewer pages than the count.
  if (index < count && !templates.empty() && templates[0].is_object()) {
    json& first = templates[0];
    const std::string templatePage = stringOf(first, "templateData");
    const json layout = defaultCalendarSettings(objectAt(first, {"templateSettings"}));
    const auto items = calendarItemsOf(layout);
    auto creator =
        CalendarPageCreatorInternal::create(stringOf(layout, "calendartype"), layoutMonthsOf(layout), items, settings);
    // Continues at the index where the old pages ended: with 5 of them and a count of 12, indexes
    // 5 to 11 are added. One creator serves them all, since they share the template's layout.
    for (; index < count; ++index) {
      std::string filled;
      creator->createPage(filled, templatePage, index);
      // Added pages are filled by the template's layout but carry the settings and info of the
      // last old page.
      pages.push_back(pageOf(filled.empty() ? templatePage : filled, lastSettings, lastInfo));
    }
  }
  work["pages"] = std::move(pages);
  return answerText(std::move(work));
}

}  // namespace orvane::workshelf
