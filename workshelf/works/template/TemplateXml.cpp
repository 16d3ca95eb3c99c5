/*
 * Reads values out of template XML held in memory, running XPath queries on an Xml object local to
 * each call, so calls share no state. The getters copy attribute values or text out of the matched
 * nodes. tagTemplateImages instead edits an SVG and returns it written out again. It and
 * getPrintImageList both name images through templateImageName, so names collected from an SVG can
 * select entries of a theme's image list.
 */
#include "workshelf/works/template/TemplateXml.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <optional>

#include "workshelf/base/Xml.h"

namespace orvane::workshelf::TemplateXml {
namespace {

constexpr const char* kXlinkNamespace = "http://www.w3.org/1999/xlink";

// Cut through the last "/", then from the last "." on.
std::string templateImageName(const std::string& reference) {
  std::string base = reference;
  // The folder part must go before the extension: "a.b/Photo" gives "templates_Photo", while
  // cutting at the last "." first would leave only "a". Only the last extension is dropped, so
  // "Photo.v2.png" gives "templates_Photo.v2".
  if (size_t slash = base.rfind('/'); slash != std::string::npos) base = base.substr(slash + 1);
  if (size_t dot = base.rfind('.'); dot != std::string::npos) base = base.substr(0, dot);
  return "templates_" + base;
}

std::string tagTemplateImage(xmlNodePtr image) {
  const std::optional<std::string> href = Xml::namespacedAttribute(image, "href", kXlinkNamespace);
  // An image without the link stays unmarked and yields an empty name, which tagTemplateImages
  // still adds to its list.
  if (!href) return "";
  const std::string name = templateImageName(*href);
  Xml::setAttribute(image, "enc-image-id", name);
  Xml::setAttribute(image, "class", "enc_image");
  return name;
}

}  // namespace

int getDefaultFontSize(const std::string& xml, const std::string& paperSize,
                       const std::string& paperOrientation) {
  if (xml.empty()) return 0;
  Xml doc;
  // Testing name() lets elements in a default namespace match without registering a prefix for it.
  // An element written with a prefix, such as "x:size", does not match.
  auto r = doc.query(xml, "/*[name()='fontDefs']/*[name()='DefaultFontSize']/*[name()='size']");
  for (xmlNodePtr n : Xml::nodesOf(r)) {
    if (Xml::attribute(n, "paperSize") == paperSize && Xml::attribute(n, "paperOrientation") == paperOrientation)
      return std::stoi(Xml::content(n));
  }
  return 0;
}

std::string getLayoutInfo(const std::string& theme, const std::string& paperSize,
                          const std::string& paperOrientation) {
  if (theme.empty()) return "";
  Xml doc;
  auto r = doc.query(theme, "/*[name()='theme']/*[name()='layoutInfo']");
  xmlNodePtr size = nullptr;
  for (xmlNodePtr n : Xml::nodesOf(r)) {
    size = Xml::findChildWithAttribute(n, "paperSize", "size", paperSize);
    // The first layoutInfo holding the paper size decides. If the orientation is missing there, a
    // later layoutInfo is not tried.
    if (size) break;
  }
  xmlNodePtr orientation = Xml::findChildWithAttribute(size, "paperOrientation", "orientation", paperOrientation);
  xmlNodePtr layout = Xml::findChild(Xml::findChild(orientation, "layoutList"), "layout");
  return Xml::attribute(layout, "data");
}

std::string getLocalizedString(const std::string& themeExInfo, const std::string& item,
                               const std::string& language) {
  if (themeExInfo.empty()) return "";
  // The item and language are bound as XPath variables, not pasted into the expression, so a quote
  // in either cannot break the query.
  const std::string list =
      "/*[name()='themeExInfo']/*[name()=$item]/*[name()='stringList']/*[name()='string' and ";
  Xml doc;
  // Leaves out untouched when no node has text. The second call below relies on this to keep the
  // default string.
  auto firstWithContent = [](xmlXPathObjectPtr r, std::string& out) {
    for (xmlNodePtr n : Xml::nodesOf(r)) {
      std::string text = Xml::content(n);
      if (!text.empty()) {
        out = text;
        return;
      }
    }
  };
  std::string answer;
  auto r = doc.query(themeExInfo, list + "@default='yes']", {{"item", item}});
  if (!r) return "";
  firstWithContent(r, answer);
  // Runs after the default lookup so that a string in the wanted language replaces it. With
  // default "Card" and an empty or absent "fr" entry, asking for "fr" still answers "Card".
  Xml::Result lang{doc.evaluate(list + "@lang=$lang]", {{"item", item}, {"lang", language}})};
  firstWithContent(lang.r, answer);
  return answer;
}

int getPrintSettings(const std::string& layoutXml, const std::string& attributeName) {
  if (layoutXml.empty()) return 0;
  Xml doc;
  auto r = doc.query(layoutXml,
                     "/*[name()='WorkSettings']/*[name()='PageSettings']/*[name()='Page']"
                     "/*[name()='PrintSettings']");
  for (xmlNodePtr n : Xml::nodesOf(r)) {
    // The first PrintSettings in document order that carries the attribute decides, even when its
    // value is 0. A caller cannot tell that 0 from a missing attribute.
    if (Xml::hasAttribute(n, attributeName)) return std::stoi(Xml::attribute(n, attributeName.c_str()));
  }
  return 0;
}

void getPrintImageList(const std::string& theme, const std::vector<std::string>& names,
                       std::vector<PrintImageEntry>& out) {
  Xml doc;
  auto r = doc.query(theme, "/*[name()='theme']/*[name()='printImgList']/*[name()='printImg']");
  for (xmlNodePtr n : Xml::nodesOf(r)) {
    PrintImageEntry e{"", Xml::attribute(n, "data"), Xml::attribute(n, "printData")};
    e.name = templateImageName(e.data);
    for (const std::string& wanted : names) {
      if (wanted == e.name) {
        out.push_back(e);
        // Stops at the first match, so a name repeated in names does not add the same entry twice.
        // Entries are appended in theme order, not in the order of names.
        break;
      }
    }
  }
}

void getCalendarItems(const std::string& layoutXml, std::vector<std::shared_ptr<CalendarItems>>& out) {
  Xml doc;
  auto r = doc.query(layoutXml,
                     "/*[name()='WorkSettings']/*[name()='PageSettings']/*[name()='Page']"
                     "/*[name()='LayoutDefaultSettings']/*[name()='CalendarLayoutDefaultSettings']"
                     "/*[name()='CalendarItems']");
  for (xmlNodePtr n : Xml::nodesOf(r)) {
    auto items = std::make_shared<CalendarItems>();
    items->basismonth = Xml::attribute(n, "basismonth");
    for (xmlNodePtr c = n->children; c; c = c->next) {
      // Skips the text nodes that indentation leaves between elements. Element names are not
      // checked; a child counts when both of its attributes are non-empty.
      if (c->type != XML_ELEMENT_NODE) continue;
      std::string objectId = Xml::attribute(c, "objectid");
      std::string itemType = Xml::attribute(c, "itemtype");
      if (!objectId.empty() && !itemType.empty()) items->items.emplace_back(objectId, itemType);
    }
    // Added even when no child qualified, so out gains one object per CalendarItems element, in
    // document order.
    out.push_back(items);
  }
}

std::string tagTemplateImages(const std::string& svg, const std::vector<std::string>& groupIds,
                              std::vector<std::string>& names) {
  // With no ids the text comes back exactly as given, without a parse and rewrite that could alter
  // its formatting. Text that fails to parse is also returned as is, and names stays untouched.
  if (groupIds.empty()) return svg;
  Xml doc;
  if (!doc.parse(svg)) return svg;
  for (const std::string& id : groupIds) {
    Xml::Result images{doc.evaluate("//*[@id=$id and name()='image']", {{"id", id}})};
    // An id may sit on the image itself or on a group around it. The group search takes images at
    // any depth below the "g" and runs only when the first search gave a null result.
    if (!images.r) images.r = doc.evaluate("//*[@id=$id and name()='g']//*[name()='image']", {{"id", id}});
    for (xmlNodePtr n : Xml::nodesOf(images.r)) names.push_back(tagTemplateImage(n));
  }
  std::string out;
  doc.dumpDocument(out);
  return out;
}

}  // namespace orvane::workshelf::TemplateXml
