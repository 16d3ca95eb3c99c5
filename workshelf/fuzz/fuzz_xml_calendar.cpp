// Template XML and page SVGs come from downloaded packages: every reader and
// the calendar page filler must take any bytes without crashing.
// Seeds: workshelf/fuzz/corpus/fuzz_xml_calendar (scripts/fuzz-seeds).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "workshelf/base/Xml.h"
#include "workshelf/works/calendar/CalendarEngine.h"
#include "workshelf/works/calendar/CalendarSvg.h"
#include "workshelf/works/calendar/CalendarTexts.h"
#include "workshelf/works/template/TemplateXml.h"

using namespace orvane::workshelf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> ids;
  std::vector<PrintImageEntry> prints;
  std::vector<std::shared_ptr<TemplateXml::CalendarItems>> read;
  try {
    TemplateXml::getDefaultFontSize(text, "L", "portrait");
    TemplateXml::getPrintSettings(text, "width");
  } catch (const std::exception&) {
    // The number readers throw for content that is not a number.
  }
  TemplateXml::getLayoutInfo(text, "L", "portrait");
  TemplateXml::getLocalizedString(text, "themeName", "en");
  Xml::getChildIds(text, "/theme/type", ids);
  Xml::getAttributeValues(text, "/theme/type", "category");
  TemplateXml::getPrintImageList(text, {"templates_a"}, prints);
  TemplateXml::tagTemplateImages(text, {"g1", "img"}, ids);
  TemplateXml::getCalendarItems(text, read);
  quoteFontFamilyList(text);

  static bool selected = (selectCalendarNames("en_US"), true);
  (void)selected;
  auto items = toCalendarItems(read);
  auto settings = std::make_shared<CalendarSettings>();
  settings->startYear = 2025;
  settings->startMonth = 1;
  for (const char* type : {"grid", "standard"}) {
    auto creator = CalendarPageCreatorInternal::create(type, 1, items, settings);
    std::string out;
    try {
      creator->createPage(out, text, 0);
    } catch (const std::exception&) {
      // An item type whose number cannot be read throws.
    }
  }
  return 0;
}
