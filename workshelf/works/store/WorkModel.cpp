// The works store's bindings to the work model.
#include "workshelf/works/store/WorkModel.h"

#include "workshelf/works/model/WorkBuilder.h"

namespace orvane::workshelf::store {

// All eleven arguments are strings, so a swapped pair would still compile. The order here has to
// follow createWork's parameters; note that the work info pattern comes last, after the template
// pattern.
std::string buildNewWork(const NewWorkTexts& t) {
  return WorkBuilder::getInstance().createWork(t.category, t.subCategory, t.workId, t.paperOrientation, t.paperSize,
                                               t.language, t.defaultFontSizeXml, t.themeExInfo, t.pageSvg,
                                               t.templatePattern, t.workInfoPattern);
}

// This reaches the same builder instance that Workshelf uses directly, so the holidays are not
// private to callers of this namespace.
void setUserHolidays(const std::string& holidaysJson) { WorkBuilder::getInstance().setUserHolidays(holidaysJson); }

void setDefaultFontFamily(const std::string& family) { WorkBuilder::getInstance().setDefaultFontFamily(family); }

std::string defaultFontFamily() { return WorkBuilder::getInstance().defaultFontFamily(); }

void setWorkModelLocale(const std::string& locale) { WorkBuilder::getInstance().setLocale(locale); }

std::string calendarDetailInfo(const std::string& calendarSettings) {
  return WorkBuilder::getInstance().getCalendarDetailInfo(calendarSettings);
}

std::string updateCalendarDetail(const std::string& workInfo, const std::string& calendarSettingsInfo) {
  return WorkBuilder::getInstance().updateCalendarDetail(workInfo, calendarSettingsInfo);
}

// The qualifier selects the function of the outer namespace; without it this one would call
// itself. Unlike its neighbours it does not go through the WorkBuilder.
std::string updateDiscLabelDetail(const std::string& workInfo, const std::string& disclabelSettings) {
  return workshelf::updateDiscLabelDetail(workInfo, disclabelSettings);
}

}  // namespace orvane::workshelf::store
