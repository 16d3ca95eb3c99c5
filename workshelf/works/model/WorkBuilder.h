#pragma once
// The work model: builds the work JSON of a new work from a stored template,
// and updates the calendar and disc-label details of a work. One object per
// process; its fields are shared by commands on any thread, so every
// operation holds the object's own lock.
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "workshelf/works/calendar/CalendarEngine.h"

namespace orvane::workshelf {

class WorkBuilder {
 public:
  static constexpr int kDefaultFontSize = 32;

  static WorkBuilder& getInstance();

  // Assigning the locale also selects the calendar name tables of that
  // locale (a locale without tables keeps the tables selected before).
  void setLocale(const std::string& locale);
  std::string locale() const;
  void setDefaultFontFamily(const std::string& family);
  std::string defaultFontFamily() const;
  // {"userHolidays":[...]}
  void setUserHolidays(const std::string& holidays);
  std::string userHolidays() const;

  // The new work JSON. Throws std::invalid_argument / std::out_of_range for
  // a "layoutmonths" or default font size that is not a number.
  std::string createWork(const std::string& category, const std::string& subCategory, const std::string& workId,
                         const std::string& paperOrientation, const std::string& paperSize,
                         const std::string& language, const std::string& defaultFontSizeXml,
                         const std::string& themeExInfoXml, const std::string& pageSvg,
                         const std::string& templatePattern, const std::string& workInfoPattern);

  // The choices of the calendar detail screen for the calendar settings.
  std::string getCalendarDetailInfo(const std::string& calendarSettings);
  // The work with the chosen settings and its calendar pages rebuilt.
  std::string updateCalendarDetail(const std::string& workJson, const std::string& calendarSettings);

  // Rebuilds the pages of a new calendar work from its template entries.
  static void buildCalendarTemplateData(nlohmann::json& pages, nlohmann::json& templates,
                                        const std::shared_ptr<CalendarSettings>& settings);
  // 1 when monthsPerPage <= 0; else range / monthsPerPage, at least 1.
  static int calendarPageCount(int monthsPerPage, const CalendarSettings& settings);

 private:
  WorkBuilder();
  // The user holidays array when the field has one.
  const nlohmann::json* userHolidayArray(nlohmann::json& parsed) const;

  mutable std::mutex mutex_;
  std::string locale_ = "en_US";
  std::string defaultFontFamily_;
  std::string userHolidays_ = "{\"userHolidays\":[]}";
};

// Disc label diameters (mm) -> mask radii (points) on the work and its pages.
std::string updateDiscLabelDetail(const std::string& workJson, const std::string& discLabelSettings);

}  // namespace orvane::workshelf
