// Fills one calendar template page for a year, month and locale and writes
// the SVG, so a page can be rendered and looked at:
//
//   fillcalendarpage PAGE.svg LAYOUT.xml YEAR MONTH LOCALE OUT.svg
//       [--first-day 0|1] [--weekday-format 0|1|2] [--year-format MODE]
//       [--month-format MODE] [--gengo FILE]
//
// The calendar type and months per page come from the layout's Page element
// ("calendartype", "layoutmonths"), as they do for a work.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cli/Help.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/base/Xml.h"
#include "workshelf/works/calendar/CalendarEngine.h"
#include "workshelf/works/calendar/CalendarTexts.h"
#include "workshelf/works/template/TemplateXml.h"

using namespace orvane::workshelf;

namespace {

constexpr char kTool[] = "fillcalendarpage";
constexpr char kUsage[] =
    "usage: fillcalendarpage PAGE.svg LAYOUT.xml YEAR MONTH LOCALE OUT.svg\n"
    "         [--first-day 0|1] [--weekday-format 0|1|2] [--year-format None|Native|JapaneseCalendar]\n"
    "         [--month-format None|Native|Japanese|English] [--gengo FILE]\n";
int usage(const std::string& what) { return platform::cli::usageError(kTool, what, kUsage); }

bool readNumber(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < -100000 || v > 100000) return false;
  out = static_cast<int>(v);
  return true;
}

std::string readOrFail(const std::string& path) {
  if (!FileUtil::exists(path)) throw std::runtime_error("cannot read " + path);
  return FileUtil::readTextFile(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) return std::fputs(kUsage, stdout), 0;
  if (argc < 7) return usage("too few arguments");
  const std::string pagePath = argv[1], layoutPath = argv[2], locale = argv[5], outPath = argv[6];
  auto settings = std::make_shared<CalendarSettings>();
  settings->sundayFontColor = "#d02020";
  settings->saturdayFontColor = "#2050c0";
  settings->weekdayFontColor = "#202020";
  settings->holidayFontColor = "#d02020";
  settings->yearFormat = "None";
  settings->monthFormat = "Native";
  std::string gengoPath;
  if (!readNumber(argv[3], settings->startYear) || !readNumber(argv[4], settings->startMonth) ||
      settings->startMonth < 1 || settings->startMonth > 12)
    return usage(std::string("no year and month 1..12: ") + argv[3] + " " + argv[4]);
  for (int i = 7; i < argc; i += 2) {
    if (i + 1 >= argc) return usage(std::string("no value for ") + argv[i]);
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--first-day" && readNumber(value, settings->firstDayOfWeek)) continue;
    if (option == "--weekday-format" && readNumber(value, settings->dayOfWeekFormat)) continue;
    if (option == "--year-format") { settings->yearFormat = value; continue; }
    if (option == "--month-format") { settings->monthFormat = value; continue; }
    if (option == "--gengo") { gengoPath = value; continue; }
    return usage("unknown option or bad value: " + option + " " + value);
  }

  try {
    selectCalendarNames(locale);
    const std::string gengo = gengoPath.empty() ? "" : readOrFail(gengoPath);
    loadGengoData(isGengoTable(gengo) ? gengo : kBuiltInGengoText);

    const std::string page = readOrFail(pagePath);
    const std::string layout = readOrFail(layoutPath);
    std::string type = Xml::getAttributeValues(layout, "/WorkSettings/PageSettings/Page", "calendartype");
    std::string months = Xml::getAttributeValues(layout, "/WorkSettings/PageSettings/Page", "layoutmonths");
    int monthsPerPage = 1;
    if (type.empty()) type = "grid";
    if (!months.empty() && !readNumber(months.c_str(), monthsPerPage)) monthsPerPage = 1;

    std::vector<std::shared_ptr<TemplateXml::CalendarItems>> read;
    TemplateXml::getCalendarItems(layout, read);
    const auto items = toCalendarItems(read);
    auto creator = CalendarPageCreatorInternal::create(type, monthsPerPage, items, settings);
    std::string out;
    creator->createPage(out, page, 0);
    if (out.empty()) throw std::runtime_error(pagePath + " is not an SVG page");
    if (!FileUtil::writeTextFile(outPath, out)) throw std::runtime_error("cannot write " + outPath);
  } catch (const std::exception& e) {
    return platform::cli::failure(kTool, e.what());
  }
  return 0;
}
