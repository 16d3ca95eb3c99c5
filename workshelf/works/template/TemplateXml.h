#pragma once
// The readers of a template's XML files: the default font sizes, the theme's
// layouts, localized names and print images, the layout's print settings and
// calendar items, and the tagging of the page SVG's template images.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::workshelf {

// One entry of a theme's print image list.
struct PrintImageEntry {
  std::string name;  // "templates_" + base name of the data file
  std::string data;
  std::string printData;
};

namespace TemplateXml {

// One CalendarItems element of a layout: its basismonth and its
// (object id, item type) pairs in document order.
struct CalendarItems {
  std::string basismonth;
  std::vector<std::pair<std::string, std::string>> items;
};

// Each reader parses, answers and releases. An empty text, a text that does
// not parse and a query that matches nothing give the empty answer.
// The two number readers throw std::invalid_argument / std::out_of_range
// (std::stoi) for content that does not begin with a number.
int getDefaultFontSize(const std::string& xml, const std::string& paperSize,
                       const std::string& paperOrientation);
std::string getLayoutInfo(const std::string& theme, const std::string& paperSize,
                          const std::string& paperOrientation);
std::string getLocalizedString(const std::string& themeExInfo, const std::string& item,
                               const std::string& language);
int getPrintSettings(const std::string& layoutXml, const std::string& attribute);
void getPrintImageList(const std::string& theme, const std::vector<std::string>& names,
                       std::vector<PrintImageEntry>& out);
void getCalendarItems(const std::string& layoutXml, std::vector<std::shared_ptr<CalendarItems>>& out);
// The SVG re-serialised with the images of the groups tagged; each tag's
// name (possibly empty) is appended to `names`. The input unchanged when
// `groupIds` is empty or the SVG does not parse. A tag is
// "templates_" + the reference's base name without extension, written as the
// image's enc-image-id; an image without an XLink href is left as it is and
// named "".
std::string tagTemplateImages(const std::string& svg, const std::vector<std::string>& groupIds,
                              std::vector<std::string>& names);

}  // namespace TemplateXml
}  // namespace orvane::workshelf
