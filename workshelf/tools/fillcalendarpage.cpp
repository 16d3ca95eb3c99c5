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
#include "platform/cli/Options.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/base/Xml.h"
#include "workshelf/works/calendar/CalendarEngine.h"
#include "workshelf/works/calendar/CalendarTexts.h"
#include "workshelf/works/template/TemplateXml.h"

using namespace orvane::workshelf;

namespace {

constexpr char kTool[] = "fillcalendarpage";
namespace cli = platform::cli;

const cli::Field kYear{"YEAR", 1, 9999}, kMonth{"MONTH", 1, 12};
const cli::OptionTable kOptions({
    cli::Option::number("--first-day", {"N", 0, 1}, "the first day of the week: 0 Sunday, 1 Monday"),
    cli::Option::number("--weekday-format", {"N", 0, 2}, "how the weekdays are written"),
    cli::Option::choice("--year-format", "FORMAT", {"None", "Native", "JapaneseCalendar"}, "how the year is written"),
    cli::Option::choice("--month-format", "FORMAT", {"None", "Native", "Japanese", "English"},
                        "how the month is written"),
    cli::Option::text("--gengo", "FILE", "the era table to use instead of the built-in one"),
});
const std::string kUsage = "usage: fillcalendarpage PAGE.svg LAYOUT.xml YEAR MONTH LOCALE OUT.svg [OPTION...]\n"
                           "  YEAR " + cli::rangeText(kYear) + ", MONTH " + cli::rangeText(kMonth) + "\n" +
                           kOptions.usage();
int usage(const std::string& what) { return cli::usageError(kTool, what, kUsage.c_str()); }

// Takes the whole text or nothing: "12" gives 12, while "12a" fails and leaves `out` as it was.
// The range check comes before the cast, and it also rejects the limit value strtol returns on
// overflow.
bool readNumber(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < -100000 || v > 100000) return false;
  out = static_cast<int>(v);
  return true;
}

// Checks for the file first, so that a missing one ends the run with its path in the message.
std::string readOrFail(const std::string& path) {
  if (!FileUtil::exists(path)) throw std::runtime_error("cannot read " + path);
  return FileUtil::readTextFile(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) return std::fputs(kUsage.c_str(), stdout), 0;
  if (argc < 7) return usage("too few arguments");
  const std::string pagePath = argv[1], layoutPath = argv[2], locale = argv[5], outPath = argv[6];
  auto settings = std::make_shared<CalendarSettings>();
  // Defaults for the page; the options read below can replace the formats but not the colours.
  settings->sundayFontColor = "#d02020";
  settings->saturdayFontColor = "#2050c0";
  settings->weekdayFontColor = "#202020";
  settings->holidayFontColor = "#d02020";
  settings->yearFormat = "None";
  settings->monthFormat = "Native";
  std::string gengoPath;
  long long year = 0, month = 0;
  if (auto bad = cli::readNumber(kYear, argv[3], year)) return usage(*bad);
  if (auto bad = cli::readNumber(kMonth, argv[4], month)) return usage(*bad);
  settings->startYear = static_cast<int>(year), settings->startMonth = static_cast<int>(month);
  int i = 7;
  std::vector<cli::Given> given;
  // Options are accepted only after the six fixed arguments. Whatever is left from `i` on once
  // they are read is refused as unknown.
  if (auto bad = kOptions.read(i, argc, argv, given)) return usage(*bad);
  if (i < argc) return usage(std::string("unknown argument ") + argv[i]);
  // The closing else takes --gengo as the one option left, so a new option needs a branch of its
  // own above it. An option given twice keeps its later value if `given` holds them in order.
  for (const cli::Given& g : given) {
    if (g.is("--first-day")) settings->firstDayOfWeek = static_cast<int>(g.number());
    else if (g.is("--weekday-format")) settings->dayOfWeekFormat = static_cast<int>(g.number());
    else if (g.is("--year-format")) settings->yearFormat = g.text;
    else if (g.is("--month-format")) settings->monthFormat = g.text;
    else gengoPath = g.text;
  }

  try {
    // The names and the eras are not handed to the page creator as arguments, so both are set up
    // before it is made.
    selectCalendarNames(locale);
    const std::string gengo = gengoPath.empty() ? "" : readOrFail(gengoPath);
    // A text that isGengoTable turns down is replaced by the built-in table without an message;
    // only a file that does not exist stops the run.
    loadGengoData(isGengoTable(gengo) ? gengo : kBuiltInGengoText);

    const std::string page = readOrFail(pagePath);
    const std::string layout = readOrFail(layoutPath);
    std::string type = Xml::getAttributeValues(layout, "/WorkSettings/PageSettings/Page", "calendartype");
    std::string months = Xml::getAttributeValues(layout, "/WorkSettings/PageSettings/Page", "layoutmonths");
    int monthsPerPage = 1;
    // A layout that does not state its type is filled as a grid.
    if (type.empty()) type = "grid";
    // A missing or unreadable month count falls back to one month per page: "12" gives 12,
    // "twelve" gives 1.
    if (!months.empty() && !readNumber(months.c_str(), monthsPerPage)) monthsPerPage = 1;

    std::vector<std::shared_ptr<TemplateXml::CalendarItems>> read;
    TemplateXml::getCalendarItems(layout, read);
    // The layout's items are converted to the form the page creator takes.
    const auto items = toCalendarItems(read);
    auto creator = CalendarPageCreatorInternal::create(type, monthsPerPage, items, settings);
    std::string out;
    creator->createPage(out, page, 0);
    // An empty result is caught before the write, so an existing output file is not replaced by
    // nothing.
    if (out.empty()) throw std::runtime_error(pagePath + " is not an SVG page");
    if (!FileUtil::writeTextFile(outPath, out)) throw std::runtime_error("cannot write " + outPath);
  } catch (const std::exception& e) {
    // Each failure thrown in the block, from a missing input to a failed write, ends here as one
    // message and the tool's failure code.
    return platform::cli::failure(kTool, e.what());
  }
  return 0;
}
