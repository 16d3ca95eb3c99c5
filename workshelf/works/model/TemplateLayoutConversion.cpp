/*
 * Turns the texts of one template layout into a tagged page SVG and two JSON patterns, one for the
 * work and one for the template. The ids of background and reference images drive the tagging, and
 * the tagged list then picks the print images from the theme. Page size and slot lists are read
 * once and go into both patterns, so the two agree. Skeletons are filled in place: members not set
 * here keep the skeleton's values, and a skeleton of the wrong shape stops the conversion with an
 * exception.
 */
#include "workshelf/works/model/TemplateLayoutConversion.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "platform/text/BoundedJson.h"
#include "workshelf/base/JsonNode.h"
#include "workshelf/base/Xml.h"
#include "workshelf/works/template/TemplateXml.h"

namespace orvane::workshelf {
namespace {

constexpr const char* kSlotsBase = "/DisplayContents/LayoutData/PagesSettings/PageSettings";
constexpr const char* kCalendarDetail = "/DisplayContents/LayoutData/CalendarDetailSettings";
constexpr const char* kCalendarLayout = "/WorkSettings/PageSettings/Page/LayoutDefaultSettings/CalendarLayoutDefaultSettings";

std::string lower(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values other
  // than EOF, which bytes above 127 can become where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

nlohmann::json parseObject(const std::string& text) {
  // The depth is checked on the raw text first, so an overly nested skeleton is refused before the
  // parser builds a tree from it. Unlike workjson::parseObject, which answers an empty object,
  // this one throws when the JSON is not an object.
  if (!platform::text::isJsonDepthWithin(text)) throw std::invalid_argument("skeleton nested too deeply");
  nlohmann::json doc = nlohmann::json::parse(text);
  if (!doc.is_object()) throw std::invalid_argument("skeleton is not a JSON object");
  return doc;
}

// The member as an object, made one when it is missing or of another kind.
nlohmann::json& objectAt(nlohmann::json& parent, const char* key) {
  // operator[] adds a null member when the key is missing, and the next line turns it into an
  // object. A value of another kind under the key is lost.
  nlohmann::json& member = parent[key];
  if (!member.is_object()) member = nlohmann::json::object();
  return member;
}

std::string attributeOf(const std::string& xml, const std::string& path, const char* attribute) {
  return Xml::getAttributeValues(xml, path, attribute);
}

void setSlots(nlohmann::json& defaultSlotSettings, const std::vector<std::string>& bg,
              const std::vector<std::string>& image, const std::vector<std::string>& text) {
  defaultSlotSettings["bgSlots"] = bg;
  defaultSlotSettings["imageSlots"] = image;
  defaultSlotSettings["textSlots"] = text;
}

void calendarSettings(nlohmann::json& detail, const std::string& display, const std::string& fontFamily) {
  nlohmann::json& c = objectAt(detail, "calendarSettings");
  int year = 2018, month = 1, range = 1;
  try {
    // All three are read into locals before the defaults are touched, so a failure cannot mix read
    // and default values. With 2021, 4 and an empty period, the third std::stoi throws and the
    // result stays 2018, 1, 1.
    int y = std::stoi(attributeOf(display, kCalendarDetail, "make-year"));
    int m = std::stoi(attributeOf(display, kCalendarDetail, "make-month"));
    int r = std::stoi(attributeOf(display, kCalendarDetail, "make-period"));
    year = y, month = m, range = r;
  } catch (const std::invalid_argument&) {
    // Any one that is not a number sets all three back together.
  }
  // Case does not matter, and a text other than monday, an empty one included, gives 0.
  const int firstDayOfWeek = lower(attributeOf(display, kCalendarDetail, "opening-week")) == "monday" ? 1 : 0;
  const std::string form = lower(attributeOf(display, kCalendarDetail, "day-indication-form"));
  const int dayOfWeekFormat = (form == "native" || form == "japanese") ? 0 : 1;
  auto colour = [&](const char* name) { return attributeOf(display, kCalendarDetail, name); };

  // Starts without holidays; WorkBuilder::createWork sets this same member when it has user
  // holidays.
  c["holidays"] = nlohmann::json::array();
  nlohmann::json style = nlohmann::json::object();
  // A braced list of pairs that each start with a string becomes a JSON object, so with the
  // defaults start is an object with month 1 and year 2018, not an array.
  style["common"] = {{"dayOfWeekFormat", dayOfWeekFormat}, {"firstDayOfWeek", firstDayOfWeek},
                     {"range", range}, {"start", {{"month", month}, {"year", year}}}};
  style["day"] = {{"dayFontFamily", fontFamily},
                  {"dayOfWeekFontFamily", fontFamily},
                  {"holidayFontColor", colour("holiday-textcolor")},
                  {"saturdayFontColor", colour("saturday-textcolor")},
                  {"sundayFontColor", colour("sunday-textcolor")},
                  {"weekdayFontColor", colour("weekdays-textcolor")}};
  style["month"] = {{"fontFamily", fontFamily}, {"fontColor", colour("month-textcolor")}, {"format", "Native"}};
  style["year"] = {{"fontFamily", fontFamily}, {"fontColor", colour("year-textcolor")}, {"format", "None"}};
  // Replaces a style from the skeleton as a whole, while the other members of the calendar
  // settings stay.
  c["style"] = std::move(style);
}

void detailSettings(nlohmann::json& workSettings, const std::string& category, const std::string& display,
                    const std::string& fontFamily) {
  // Made before the category is looked at, so a category without a branch below still gets a
  // detailSettings object.
  nlohmann::json& detail = objectAt(workSettings, "detailSettings");
  if (category == "DiscLabel") {
    nlohmann::json& label = objectAt(detail, "discLabelSettings");
    for (const char* name : {"outsidediametersetting", "insidediametersetting", "outsidediameterinputvalue",
                             "insidediameterinputvalue", "outsidediameterstring", "insidediameterstring", "unit"}) {
      // The values stay text as read. updateDiscLabelDetail rewrites five of these seven; it
      // leaves the two names ending in "string" as they are.
      label[name] = attributeOf(display, "/DisplayContents/LayoutData/DiscLabelDetailSettings", name);
    }
  } else if (category == "IDPhoto" || category == "Sticker" || category == "BusinessCard") {
    objectAt(detail, "photoLayoutSettings")["issyncoperation"] =
        attributeOf(display, "/DisplayContents/LayoutData/PhotoLayoutDetailSettings", "issyncoperation");
  } else if (category == "Calendar") {
    calendarSettings(detail, display, fontFamily);
  } else if (category == "PlasticCard") {
    int count = 2;
    try {
      // A text that does not start with a number leaves the count at 2, while a text of 5 gives 5.
      count = std::stoi(attributeOf(display, "/DisplayContents/LayoutData/PlasticCardDetailSettings", "cardcount"));
    } catch (const std::invalid_argument&) {
    }
    objectAt(detail, "plasticCardSettings")["cardCount"] = count;
  }
}

std::string compact(const nlohmann::json& doc) {
  JsonNode node;
  node.value() = doc;
  return node.toString();
}

}  // namespace

ConvertedLayout convertTemplateLayout(const LayoutTexts& in) {
  ConvertedLayout out;
  // 1-2: the background and reference images, tagged in the page.
  const std::string page = "/*[name()='WorkSettings']/*[name()='PageSettings']/*[name()='Page']"
                           "/*[name()='LayoutDefaultSettings']/*[name()='DefaultSlotSettings']";
  std::vector<std::string> objectIds;
  // The path tests name() because a plain element name in XPath 1.0 matches only elements without
  // a namespace, whereas name() also matches unprefixed elements under a default namespace.
  Xml::getObjectIds(in.layoutXml, page + "/*[name()='BGSlots']/*[name()='BG']", objectIds);
  Xml::getObjectIds(in.layoutXml, page + "/*[name()='ReferenceImages']/*[name()='ReferenceImage']", objectIds);
  std::vector<std::string> tagged;
  out.convertedSvg = TemplateXml::tagTemplateImages(in.svg, objectIds, tagged);

  // 3: the print images that the tagged page uses.
  std::vector<PrintImageEntry> entries;
  // Needs the list that the tagging call above has filled, so the two steps cannot change places.
  TemplateXml::getPrintImageList(in.theme, tagged, entries);
  // Made an array up front so that a page without print images gives an empty list in the template
  // pattern, not null.
  nlohmann::json printImages = nlohmann::json::array();
  for (const PrintImageEntry& e : entries) {
    printImages.push_back({{"encImageId", e.name}, {"viewImagePath", e.data}, {"printImagePath", e.printData}});
    // Each entry adds its pair side by side, so two entries give view 1, print 1, view 2, print 2.
    out.templateImagePaths.push_back(e.data);
    out.templateImagePaths.push_back(e.printData);
  }

  // 4-8: the first page of the work information pattern, and the project.
  nlohmann::json work = parseObject(in.workInfoSkeleton);
  // A missing pages member appears here as null and then fails the array check below, so it throws
  // like an empty list.
  nlohmann::json& pages = work["pages"];
  if (!pages.is_array() || pages.empty() || !pages[0].is_object()) {
    throw std::invalid_argument("work information skeleton holds no page");
  }
  // Only the first page is filled. The reference stays valid because nothing is added to the pages
  // array after this.
  nlohmann::json& p0 = pages[0];
  // Width and height are kept in locals because the template pattern takes them too; the paper
  // size goes into the page information only.
  const int width = TemplateXml::getPrintSettings(in.layoutXml, "width");
  const int height = TemplateXml::getPrintSettings(in.layoutXml, "height");
  nlohmann::json& pageInfo = objectAt(p0, "pageInfo");
  pageInfo["width"] = width;
  pageInfo["height"] = height;
  pageInfo["paperwidth"] = TemplateXml::getPrintSettings(in.layoutXml, "paperwidth");
  pageInfo["paperheight"] = TemplateXml::getPrintSettings(in.layoutXml, "paperheight");

  std::vector<std::string> bg, image, text;
  const std::string slots = std::string(kSlotsBase) + "/DefaultSlotData/";
  Xml::getChildIds(in.displaySettings, slots + "BGSlotList", bg);
  Xml::getChildIds(in.displaySettings, slots + "ImageSlotList", image);
  Xml::getChildIds(in.displaySettings, slots + "TextSlotList", text);
  nlohmann::json& pageSettings = objectAt(p0, "pageSettings");
  setSlots(objectAt(objectAt(pageSettings, "layoutDefaultSettings"), "defaultSlotSettings"), bg, image, text);
  pageSettings["layoutId"] = attributeOf(in.displaySettings, kSlotsBase, "layoutname");

  nlohmann::json& workSettings = objectAt(work, "workSettings");
  // These references survive later insertions, since nlohmann's default object is a std::map,
  // whose elements do not move when siblings are added.
  nlohmann::json& project = objectAt(objectAt(workSettings, "commonSettings"), "projectSettings");
  project["category"] = in.category;
  project["subCategory"] = in.subCategory;
  project["themeId"] = in.themeId;
  detailSettings(workSettings, in.category, in.displaySettings, in.defaultFontFamily);

  // compact works on a copy, so every change to the work has to be made before this call.
  out.workInfoPattern = compact(work);
  out.templatePattern = readTemplateInfo(in.category, in.layoutXml, in.templateSkeleton, width, height, bg, image,
                                         text, printImages);
  return out;
}

std::string readTemplateInfo(const std::string& category, const std::string& layoutXml,
                             const std::string& templateSkeleton, int width, int height,
                             const std::vector<std::string>& bgSlots, const std::vector<std::string>& imageSlots,
                             const std::vector<std::string>& textSlots, const nlohmann::json& printImageObjects) {
  // Works on its own skeleton and writes the slots under templateSettings, where the work pattern
  // has them under pageSettings. The calendar settings are touched for the Calendar category only.
  nlohmann::json t = parseObject(templateSkeleton);
  nlohmann::json& info = objectAt(t, "templateInfo");
  info["width"] = width;
  info["height"] = height;
  nlohmann::json& layout = objectAt(objectAt(t, "templateSettings"), "layoutDefaultSettings");
  setSlots(objectAt(layout, "defaultSlotSettings"), bgSlots, imageSlots, textSlots);

  if (category == "Calendar") {
    nlohmann::json& d = objectAt(layout, "defaultCalendarSettings");
    std::vector<std::shared_ptr<TemplateXml::CalendarItems>> blocks;
    TemplateXml::getCalendarItems(layoutXml, blocks);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& block : blocks) {
      // Inner and outer lists share the key calendaritemslist: the outer holds one object per
      // block, the inner that block's items. workjson::calendarItemsOf reads back the same keys,
      // so a renamed key must change in both places.
      nlohmann::json items = nlohmann::json::array();
      for (const auto& [objectId, itemType] : block->items) {
        items.push_back({{"itemtype", itemType}, {"objectid", objectId}});
      }
      list.push_back({{"basismonth", block->basismonth}, {"calendaritemslist", std::move(items)}});
    }
    d["calendaritemslist"] = std::move(list);
    // WorkBuilder::buildCalendarTemplateData hands this text to the page creator as the calendar
    // type.
    d["calendartype"] = attributeOf(layoutXml, kCalendarLayout, "calendartype");
    nlohmann::json sizes = nlohmann::json::object();
    for (const char* name : {"datefontsize", "monthfontsize", "weekdayfontsize", "yearfontsize"}) {
      sizes[name] = attributeOf(layoutXml, std::string(kCalendarLayout) + "/DefaultFontSize", name);
    }
    d["defaultfontsize"] = std::move(sizes);
    // Stored as text. workjson::layoutMonthsOf converts it when the calendar pages are built, so a
    // text that is not a number fails there and not here.
    d["layoutmonths"] = attributeOf(layoutXml, kCalendarLayout, "layoutmonths");
  }
  t["printImgList"] = printImageObjects;
  return compact(t);
}

}  // namespace orvane::workshelf
