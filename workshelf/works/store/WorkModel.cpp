// Stand-in bindings until the work model is merged in: they fail loudly.
#include "workshelf/works/store/WorkModel.h"

#include <mutex>
#include <stdexcept>

#include "workshelf/works/calendar/CalendarTexts.h"

namespace orvane::workshelf::store {
namespace {
std::mutex g_mutex;
std::string g_family;
}  // namespace

std::string buildNewWork(const NewWorkTexts&) { throw std::logic_error("work model not available"); }
void setUserHolidays(const std::string&) {}
void setDefaultFontFamily(const std::string& family) {
  std::lock_guard lock(g_mutex);
  g_family = family;
}
std::string defaultFontFamily() {
  std::lock_guard lock(g_mutex);
  return g_family;
}
void setWorkModelLocale(const std::string& locale) { selectCalendarNames(locale); }
std::string calendarDetailInfo(const std::string&) { throw std::logic_error("work model not available"); }
std::string updateCalendarDetail(const std::string&, const std::string&) {
  throw std::logic_error("work model not available");
}
std::string updateDiscLabelDetail(const std::string&, const std::string&) {
  throw std::logic_error("work model not available");
}

}  // namespace orvane::workshelf::store
