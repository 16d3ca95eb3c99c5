/*
 * Keeps the process-wide locale, font family and user holidays behind one mutex, and builds the
 * JSON of a new work from a template's patterns. The work pattern receives the theme names, paper
 * choices and page SVG; for most categories that is the whole job. A calendar also gets the user
 * holidays and a start at the current month, and its pages are then rebuilt from the template
 * entries. The mutex is not recursive, so code that already holds it must read the fields directly
 * and not through the public getters.
 */
#include "workshelf/works/model/WorkBuilder.h"

#include <ctime>
#include <stdexcept>

#include "workshelf/base/JsonNode.h"
#include "workshelf/works/calendar/CalendarTexts.h"
#include "workshelf/works/model/WorkJson.h"
#include "workshelf/works/template/TemplatePackage.h"
#include "workshelf/works/template/TemplateXml.h"
#include "workshelf/works/template/ThemeReaders.h"

namespace orvane::workshelf {

using nlohmann::json;
using namespace workjson;

namespace {

struct LocalMonth {
  int year;
  int month;
};

// localtime_r fills a caller's buffer, so threads do not share a result. tm_year counts from 1900
// and tm_mon from 0, so 124 and 0 become 2024 and 1.
LocalMonth currentLocalMonth() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1};
}

}  // namespace

WorkBuilder::WorkBuilder() {
  try {
    // locale_ already has its default here, as members are initialised before the constructor
    // body. A locale without name tables must not stop the object from being made.
    selectCalendarNames(locale_);
  } catch (const std::out_of_range&) {
  }
}

// The local static is built on the first call, and the language makes that safe when several
// threads arrive at once.
WorkBuilder& WorkBuilder::getInstance() {
  static WorkBuilder instance;
  return instance;
}

void WorkBuilder::setLocale(const std::string& locale) {
  std::lock_guard lock(mutex_);
  // Stored before the tables are selected, so locale() answers the new value even when the lookup
  // throws and the older tables stay in use.
  locale_ = locale;
  try {
    selectCalendarNames(locale);
  } catch (const std::out_of_range&) {
  }
}

std::string WorkBuilder::locale() const {
  std::lock_guard lock(mutex_);
  return locale_;
}

void WorkBuilder::setDefaultFontFamily(const std::string& family) {
  std::lock_guard lock(mutex_);
  defaultFontFamily_ = family;
}

std::string WorkBuilder::defaultFontFamily() const {
  std::lock_guard lock(mutex_);
  return defaultFontFamily_;
}

void WorkBuilder::setUserHolidays(const std::string& holidays) {
  std::lock_guard lock(mutex_);
  userHolidays_ = holidays;
}

std::string WorkBuilder::userHolidays() const {
  std::lock_guard lock(mutex_);
  return userHolidays_;
}

// The answer points into parsed, so the caller must keep that object alive and unchanged while
// using it. The field is read without locking; createWork calls this with the mutex held.
const json* WorkBuilder::userHolidayArray(json& parsed) const {
  parsed = parseObject(userHolidays_);
  const auto it = parsed.find("userHolidays");
  return it == parsed.end() ? nullptr : &*it;
}

int WorkBuilder::calendarPageCount(int monthsPerPage, const CalendarSettings& settings) {
  if (monthsPerPage <= 0) return 1;
  // Whole division: a range of 12 with 3 months per page gives 4 pages, and a range of 1 with 3
  // gives 0, raised to 1.
  return std::max(1, settings.range / monthsPerPage);
}

void WorkBuilder::buildCalendarTemplateData(json& pages, json& templates,
                                            const std::shared_ptr<CalendarSettings>& settings) {
  if (!pages.is_array()) pages = json::array();
  if (!templates.is_array()) return;
  for (json& entry : templates) {
    if (!entry.is_object()) continue;
    const json layout = defaultCalendarSettings(objectAt(entry, {"templateSettings"}));
    const auto items = calendarItemsOf(layout);
    const int monthsPerPage = layoutMonthsOf(layout);
    const std::string calendarType = stringOf(layout, "calendartype");
    const std::string pageSvg = stringOf(entry, "templateData");
    const int count = calendarPageCount(monthsPerPage, *settings);
    auto creator = CalendarPageCreatorInternal::create(calendarType, monthsPerPage, items, settings);

    // A copy, because pages is replaced on the next line while each new page still starts from the
    // old first page.
    const json pattern = pages.empty() ? json::object() : pages[0];
    pages = json::array();
    for (int i = 0; i < count; ++i) {
      std::string filled;
      // The creator is called only when there is an SVG to fill; if it yields nothing, the page
      // falls back to the template's SVG below.
      if (!pageSvg.empty()) creator->createPage(filled, pageSvg, i);
      json page = pattern.is_object() ? pattern : json::object();
      defaultCalendarSettings(objectAt(page, {"pageSettings"})) = layout;
      page["pageData"] = filled.empty() ? pageSvg : filled;
      pages.push_back(std::move(page));
    }
  }
}

std::string WorkBuilder::createWork(const std::string& category, const std::string& subCategory,
                                    const std::string& workId, const std::string& paperOrientation,
                                    const std::string& paperSize, const std::string& language,
                                    const std::string& defaultFontSizeXml, const std::string& themeExInfoXml,
                                    const std::string& pageSvg, const std::string& templatePattern,
                                    const std::string& workInfoPattern) {
  std::lock_guard lock(mutex_);
  int fontSize = TemplateXml::getDefaultFontSize(defaultFontSizeXml, paperSize, paperOrientation);
  // A size of 0 from the lookup counts as none and becomes 32.
  if (fontSize == 0) fontSize = kDefaultFontSize;
  const std::string themeName = readThemeName(themeExInfoXml, language);
  const std::string displayName = readThemeDisplayName(themeExInfoXml, language);

  json work = parseObject(workInfoPattern);
  work["defaultFontSize"] = fontSize;
  work["displayPaperSize"] = paperSize;

  json& templates = arrayAt(work, "templates");
  templates.push_back(parseObject(templatePattern));
  if (!templates[0].is_object()) templates[0] = json::object();
  templates[0]["templateData"] = pageSvg;

  work["workId"] = workId;
  // Category and theme id are not written here; they remain as the work pattern has them.
  json& project = objectAt(work, {"workSettings", "commonSettings", "projectSettings"});
  project["themeName"] = themeName;
  project["displayName"] = displayName;
  project["paperOrientation"] = paperOrientation;
  project["paperSize"] = paperSize;
  project["subCategory"] = subCategory;

  json& pages = arrayAt(work, "pages");
  if (category != TemplatePackage::kCalendar) {
    // A pattern without pages stays without them, since no page is added for these categories.
    if (!pages.empty() && pages[0].is_object()) pages[0]["pageData"] = pageSvg;
    return answerText(work);
  }

  json& calendar = objectAt(work, {"workSettings", "detailSettings", "calendarSettings"});
  json holidaysHolder;
  // The holder must outlive the pointer into it. Without a userHolidays member the pattern's own
  // holidays stay.
  if (const json* holidays = userHolidayArray(holidaysHolder)) calendar["holidays"] = *holidays;
  // Read only after the holidays are in place, so that the settings are made from them too.
  const auto settings = calendarSettingsOf(calendar);
  const LocalMonth now = currentLocalMonth();
  settings->startMonth = now.month;
  settings->expandHolidays();
  settings->startYear = now.year;
  settings->expandHolidays();
  writeCalendarSettings(*settings, calendar);
  buildCalendarTemplateData(pages, templates, settings);
  return answerText(work);
}

}  // namespace orvane::workshelf
