#pragma once
// Fills calendar template pages. A page SVG has groups with ids; the layout's
// calendar items say which group shows the year, a month, weekday names or
// day numbers, and for which month relative to the page.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "workshelf/base/JsonNode.h"
#include "workshelf/base/Xml.h"
#include "workshelf/works/template/TemplateXml.h"

namespace orvane::workshelf {

class CalendarSettings {
 public:
  // Months of holidays expanded at most; a longer range from a work would
  // make expansion run over millions of years.
  static constexpr int kMaxHolidayRange = 120;

  // Reads the settings node without changing it and expands the holidays.
  static std::shared_ptr<CalendarSettings> fromJson(const JsonNode& node);
  // Writes every field but the holidays, creating missing objects and keeping
  // other keys.
  void toJson(JsonNode& node) const;
  void expandHolidays();

  void setMonthFontColor(const std::string& v) { monthFontColor = v; }
  void setMonthFontFamily(const std::string& v) { monthFontFamily = v; }
  void setMonthFormat(const std::string& v) { monthFormat = v; }
  void setYearFontColor(const std::string& v) { yearFontColor = v; }
  void setYearFontFamily(const std::string& v) { yearFontFamily = v; }
  void setYearFormat(const std::string& v) { yearFormat = v; }

  std::vector<nlohmann::json> holidays;  // {"dayType","day","month","year"}
  std::set<int> holidayDates;            // year*10000 + month*100 + day
  int dayOfWeekFormat = 0;               // 0 short, 1 "SUN".."SAT", 2 full
  int firstDayOfWeek = 0;                // 0 Sunday, else Monday
  int range = 1;
  int startMonth = 0;
  int startYear = 0;
  std::string dayFontFamily, dayOfWeekFontFamily, holidayFontColor, saturdayFontColor,
      sundayFontColor, weekdayFontColor;
  std::string monthFontColor, monthFontFamily, monthFormat;
  std::string yearFontColor, yearFontFamily, yearFormat;
};

struct CalendarItem {
  std::string objectId;  // the SVG group that shows the cell
  std::string itemType;  // "year", "month", "weekNN", "wcellN", "dayNN", "cellXY", "cellXY-m"
};

struct CalendarItems {
  std::string basismonth;
  std::vector<std::shared_ptr<CalendarItem>> items;
};

// The engine's blocks from the items that TemplateXml::getCalendarItems read.
std::vector<std::shared_ptr<CalendarItems>> toCalendarItems(
    const std::vector<std::shared_ptr<TemplateXml::CalendarItems>>& read);

// 1 year, 2 month, 3 weekNN/wcellN, 4 dayNN/cellXY and anything else, 5 cellXY-m.
int getCellType(const std::string& itemType);
int daysOfMonth(int year, int month);
// 0 = Sunday.
int dayOfWeek(int year, int month, int day);
// "0+1" -> 1, "0-2" -> -2, anything else 0.
int basismonthOffset(const std::string& basismonth);

class CalendarPageCreatorInternal {
 public:
  // `items` is not copied: it must outlive the creator.
  static std::shared_ptr<CalendarPageCreatorInternal> create(
      const std::string& calendarType, int monthsPerPage,
      const std::vector<std::shared_ptr<CalendarItems>>& items,
      std::shared_ptr<CalendarSettings> settings);

  // Fills page `pageIndex` (0 = the first page of the work) of the page SVG.
  // `out` is "" when the SVG does not parse. Item types whose number cannot
  // be read throw (std::invalid_argument / std::out_of_range), `out` untouched.
  void createPage(std::string& out, const std::string& pageSvg, int pageIndex);
  void fillPage(std::string& out, const std::string& pageSvg, int pageIndex);

  CalendarPageCreatorInternal(const std::string& calendarType, int monthsPerPage,
                              const std::vector<std::shared_ptr<CalendarItems>>& items,
                              std::shared_ptr<CalendarSettings> settings);

 private:
  void setUpHeaders();
  void fillStandard(const CalendarItem& item, int year, int month);
  void fillGrid(const CalendarItem& item, int year, int month);
  std::string fontOf(const std::string& itemType) const;
  std::string fillOf(const std::string& itemType) const;
  std::string weekdayFill(int weekday) const;
  std::string dayFill(int year, int month, int day) const;
  int gridDay(const std::string& itemType, int year, int month) const;

  Xml xml_;
  std::string calendarType_;
  int monthsPerPage_;
  const std::vector<std::shared_ptr<CalendarItems>>& items_;
  std::shared_ptr<CalendarSettings> settings_;
  std::map<std::string, std::string> headerLabels_;
  std::map<std::string, std::string> headerColors_;
};

}  // namespace orvane::workshelf
