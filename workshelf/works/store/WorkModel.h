/*
 * Offers free functions over one shared work model, so callers hold no model object. The setters
 * act on the same instance as the build and calendar calls and therefore belong before them.
 */
#pragma once
// What the works store asks of the work model, in one place.
#include <string>

namespace orvane::workshelf::store {

// Lets a caller fill the texts by name instead of lining up a long run of strings. A member left
// unset is passed on as "".
struct NewWorkTexts {
  std::string category, subCategory, workId, paperOrientation, paperSize, language;
  std::string defaultFontSizeXml, themeExInfo, pageSvg, templatePattern, workInfoPattern;
};

std::string buildNewWork(const NewWorkTexts& texts);
void setUserHolidays(const std::string& holidaysJson);
void setDefaultFontFamily(const std::string& family);
std::string defaultFontFamily();
void setWorkModelLocale(const std::string& locale);
std::string calendarDetailInfo(const std::string& calendarSettings);
std::string updateCalendarDetail(const std::string& workInfo, const std::string& calendarSettingsInfo);
std::string updateDiscLabelDetail(const std::string& workInfo, const std::string& disclabelSettings);

}  // namespace orvane::workshelf::store
