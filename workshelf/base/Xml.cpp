#include "workshelf/base/Xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>
#include <climits>
#include <mutex>
#include <sstream>

namespace orvane::workshelf {
namespace {

constexpr const char* kXlinkNamespace = "http://www.w3.org/1999/xlink";

// Default parse: no entity substitution, no external DTD, and never the
// network. Parse errors are answered as "nothing", so they are not printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const xmlChar* x(const std::string& text) { return x(text.c_str()); }

std::string takeText(xmlChar* text) {
  if (!text) return "";
  std::string out(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return out;
}

void silentError(void*, xmlErrorPtr) {}

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

bool nonEmpty(xmlXPathObjectPtr r) {
  return r && r->nodesetval && r->nodesetval->nodeNr > 0;
}

// Nodes of a result, in document order; empty for no result.
std::vector<xmlNodePtr> nodesOf(xmlXPathObjectPtr r) {
  std::vector<xmlNodePtr> nodes;
  if (!nonEmpty(r)) return nodes;
  for (int i = 0; i < r->nodesetval->nodeNr; ++i) nodes.push_back(r->nodesetval->nodeTab[i]);
  return nodes;
}

bool isElement(xmlNodePtr n, const char* name) {
  return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, x(name));
}

bool hasAttribute(xmlNodePtr n, const std::string& name) {
  return n && n->type == XML_ELEMENT_NODE && xmlHasProp(n, x(name)) != nullptr;
}

// A string literal for an expression; "" when the text holds both quotes.
std::string literal(const std::string& text) {
  if (text.find('\'') == std::string::npos) return "'" + text + "'";
  if (text.find('"') == std::string::npos) return "\"" + text + "\"";
  return "";
}

// Cut through the last "/", then from the last "." on.
std::string templateImageName(const std::string& reference) {
  std::string base = reference;
  if (size_t slash = base.rfind('/'); slash != std::string::npos) base = base.substr(slash + 1);
  if (size_t dot = base.rfind('.'); dot != std::string::npos) base = base.substr(0, dot);
  return "templates_" + base;
}

void setEscapedContent(xmlDocPtr doc, xmlNodePtr node, const std::string& text) {
  xmlChar* escaped = xmlEncodeSpecialChars(doc, x(text));
  xmlNodeSetContent(node, escaped);
  xmlFree(escaped);
}

void setAttribute(xmlNodePtr node, const char* name, const std::string& value) {
  xmlSetProp(node, x(name), x(value));
}

// Frees an evaluate() result when the scope ends.
struct ResultGuard {
  xmlXPathObjectPtr r;
  ~ResultGuard() {
    if (r) xmlXPathFreeObject(r);
  }
};

}  // namespace

Xml::Xml() { initLibrary(); }

Xml::~Xml() { release(); }

void Xml::release() {
  if (result_) xmlXPathFreeObject(result_);
  if (context_) xmlXPathFreeContext(context_);
  if (doc_) xmlFreeDoc(doc_);
  result_ = nullptr;
  context_ = nullptr;
  doc_ = nullptr;
}

bool Xml::parse(const std::string& text) {
  release();
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return false;
  doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
  return doc_ != nullptr;
}

void Xml::newContext(const Variables& variables) {
  if (context_) xmlXPathFreeContext(context_);
  context_ = xmlXPathNewContext(doc_);
  if (!context_) return;
  context_->error = silentError;
  for (const auto& [name, value] : variables)
    xmlXPathRegisterVariable(context_, x(name), xmlXPathNewString(x(value)));
}

xmlXPathObjectPtr Xml::evaluateWithRetry(const std::string& xpath, const Variables& variables) {
  if (!context_ || xpath.empty()) return nullptr;
  xmlXPathObjectPtr r = xmlXPathEvalExpression(x(xpath), context_);
  if (nonEmpty(r)) return r;
  if (r) xmlXPathFreeObject(r);

  // A document in a namespace: retry with each namespace of the root bound to
  // nsTag<i>, for expressions written with those prefixes.
  xmlNodePtr root = xmlDocGetRootElement(doc_);
  xmlNsPtr* list = root ? xmlGetNsList(doc_, root) : nullptr;
  if (!list) return nullptr;
  xmlXPathObjectPtr found = nullptr;
  for (int i = 0; list[i]; ++i) {
    const std::string prefix = "nsTag" + std::to_string(i);
    if (xmlXPathRegisterNs(context_, x(prefix), list[i]->href) != 0) continue;
    r = xmlXPathEvalExpression(x(xpath), context_);
    if (nonEmpty(r)) {
      found = r;
      break;
    }
    if (r) xmlXPathFreeObject(r);
    xmlXPathRegisteredNsCleanup(context_);
  }
  xmlFree(list);
  return found;
}

xmlXPathObjectPtr Xml::query(const std::string& xml, const std::string& xpath,
                             const Variables& variables) {
  if (!parse(xml)) return nullptr;
  newContext(variables);
  result_ = evaluateWithRetry(xpath, variables);
  return result_;
}

xmlXPathObjectPtr Xml::evaluate(const std::string& xpath, const Variables& variables) {
  if (!doc_) return nullptr;
  newContext(variables);
  return evaluateWithRetry(xpath, variables);
}

std::string Xml::toNameXPath(const std::string& slashPath) {
  std::string out;
  std::stringstream in(slashPath);
  std::string segment;
  while (std::getline(in, segment, '/')) {
    if (segment.empty()) continue;
    const std::string quoted = literal(segment);
    if (quoted.empty()) return "";
    out += "/*[name()=" + quoted + "]";
  }
  return out;
}

xmlNodePtr Xml::findChild(xmlNodePtr element, const std::string& name) {
  return findChildWithAttribute(element, name, "", "");
}

xmlNodePtr Xml::findChildWithAttribute(xmlNodePtr element, const std::string& name,
                                       const std::string& attributeName, const std::string& value) {
  if (!element) return nullptr;
  for (xmlNodePtr c = element->children; c; c = c->next) {
    if (!isElement(c, name.c_str())) continue;
    if (value.empty() || attribute(c, attributeName.c_str()) == value) return c;
  }
  return nullptr;
}

std::string Xml::attribute(xmlNodePtr element, const char* name) {
  if (!element || element->type != XML_ELEMENT_NODE) return "";
  return takeText(xmlGetProp(element, x(name)));
}

std::string Xml::content(xmlNodePtr node) { return node ? takeText(xmlNodeGetContent(node)) : ""; }

std::string Xml::tagTemplateImage(xmlNodePtr image) {
  xmlChar* href = xmlGetNsProp(image, x("href"), x(kXlinkNamespace));
  if (!href) return "";
  const std::string name = templateImageName(takeText(href));
  setAttribute(image, "enc-image-id", name);
  setAttribute(image, "class", "enc_image");
  return name;
}

// ---- readers ----

int Xml::getDefaultFontSize(const std::string& xml, const std::string& paperSize,
                            const std::string& paperOrientation) {
  if (xml.empty()) return 0;
  Xml doc;
  auto r = doc.query(xml, "/*[name()='fontDefs']/*[name()='DefaultFontSize']/*[name()='size']");
  for (xmlNodePtr n : nodesOf(r)) {
    if (attribute(n, "paperSize") == paperSize && attribute(n, "paperOrientation") == paperOrientation)
      return std::stoi(content(n));
  }
  return 0;
}

std::string Xml::getLayoutInfo(const std::string& theme, const std::string& paperSize,
                               const std::string& paperOrientation) {
  if (theme.empty()) return "";
  Xml doc;
  auto r = doc.query(theme, "/*[name()='theme']/*[name()='layoutInfo']");
  xmlNodePtr size = nullptr;
  for (xmlNodePtr n : nodesOf(r)) {
    size = findChildWithAttribute(n, "paperSize", "size", paperSize);
    if (size) break;
  }
  xmlNodePtr orientation = findChildWithAttribute(size, "paperOrientation", "orientation", paperOrientation);
  xmlNodePtr layout = findChild(findChild(orientation, "layoutList"), "layout");
  return attribute(layout, "data");
}

std::string Xml::getLocalizedString(const std::string& themeExInfo, const std::string& item,
                                    const std::string& language) {
  if (themeExInfo.empty()) return "";
  const std::string list =
      "/*[name()='themeExInfo']/*[name()=$item]/*[name()='stringList']/*[name()='string' and ";
  Xml doc;
  auto firstWithContent = [](xmlXPathObjectPtr r, std::string& out) {
    for (xmlNodePtr n : nodesOf(r)) {
      std::string text = content(n);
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
  ResultGuard lang{doc.evaluate(list + "@lang=$lang]", {{"item", item}, {"lang", language}})};
  firstWithContent(lang.r, answer);
  return answer;
}

int Xml::getPrintSettings(const std::string& layoutXml, const std::string& attributeName) {
  if (layoutXml.empty()) return 0;
  Xml doc;
  auto r = doc.query(layoutXml,
                     "/*[name()='WorkSettings']/*[name()='PageSettings']/*[name()='Page']"
                     "/*[name()='PrintSettings']");
  for (xmlNodePtr n : nodesOf(r)) {
    if (hasAttribute(n, attributeName)) return std::stoi(attribute(n, attributeName.c_str()));
  }
  return 0;
}

void Xml::getChildIds(const std::string& xml, const std::string& slashPath,
                      std::vector<std::string>& out) {
  out.clear();
  if (xml.empty()) return;
  Xml doc;
  for (xmlNodePtr n : nodesOf(doc.query(xml, toNameXPath(slashPath)))) {
    for (xmlNodePtr c = n->children; c; c = c->next) {
      if (hasAttribute(c, "id")) out.push_back(attribute(c, "id"));
    }
  }
}

std::string Xml::getAttributeValues(const std::string& xml, const std::string& slashPath,
                                    const std::string& attributeName) {
  if (xml.empty()) return "";
  Xml doc;
  std::string out;
  for (xmlNodePtr n : nodesOf(doc.query(xml, toNameXPath(slashPath)))) {
    for (xmlNodePtr s = n; s; s = s->next) {
      if (hasAttribute(s, attributeName)) {
        out += attribute(s, attributeName.c_str());
        break;
      }
    }
  }
  return out;
}

void Xml::getObjectIds(const std::string& xml, const std::string& xpath,
                       std::vector<std::string>& out, const Variables& variables) {
  Xml doc;
  for (xmlNodePtr n : nodesOf(doc.query(xml, xpath, variables))) {
    if (hasAttribute(n, "objectid")) out.push_back(attribute(n, "objectid"));
  }
}

void Xml::getPrintImageList(const std::string& theme, const std::vector<std::string>& names,
                            std::vector<PrintImageEntry>& out) {
  Xml doc;
  auto r = doc.query(theme, "/*[name()='theme']/*[name()='printImgList']/*[name()='printImg']");
  for (xmlNodePtr n : nodesOf(r)) {
    PrintImageEntry e{"", attribute(n, "data"), attribute(n, "printData")};
    e.name = templateImageName(e.data);
    for (const std::string& wanted : names) {
      if (wanted == e.name) {
        out.push_back(e);
        break;
      }
    }
  }
}

void Xml::getCalendarItems(const std::string& layoutXml,
                           std::vector<std::shared_ptr<CalendarItems>>& out) {
  Xml doc;
  auto r = doc.query(layoutXml,
                     "/*[name()='WorkSettings']/*[name()='PageSettings']/*[name()='Page']"
                     "/*[name()='LayoutDefaultSettings']/*[name()='CalendarLayoutDefaultSettings']"
                     "/*[name()='CalendarItems']");
  for (xmlNodePtr n : nodesOf(r)) {
    auto items = std::make_shared<CalendarItems>();
    items->basismonth = attribute(n, "basismonth");
    for (xmlNodePtr c = n->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      std::string objectId = attribute(c, "objectid");
      std::string itemType = attribute(c, "itemtype");
      if (!objectId.empty() && !itemType.empty()) items->items.emplace_back(objectId, itemType);
    }
    out.push_back(items);
  }
}

std::string Xml::tagTemplateImages(const std::string& svg, const std::vector<std::string>& groupIds,
                                   std::vector<std::string>& names) {
  if (groupIds.empty()) return svg;
  Xml doc;
  if (!doc.parse(svg)) return svg;
  for (const std::string& id : groupIds) {
    ResultGuard images{doc.evaluate("//*[@id=$id and name()='image']", {{"id", id}})};
    if (!images.r) images.r = doc.evaluate("//*[@id=$id and name()='g']//*[name()='image']", {{"id", id}});
    for (xmlNodePtr n : nodesOf(images.r)) names.push_back(tagTemplateImage(n));
  }
  std::string out;
  doc.dumpDocument(out);
  return out;
}

// ---- writers ----

void Xml::setGroupText(const std::string& groupId, const std::string& text, const std::string& fill,
                       const std::string& fontFamilies) {
  if (!doc_) return;
  ResultGuard r{evaluate("//*[@id=$id and name()='g']//*[name()='text']", {{"id", groupId}})};
  const std::string style = "font-family:" + quoteFontFamilyList(fontFamilies);
  for (xmlNodePtr n : nodesOf(r.r)) {
    setAttribute(n, "fill", fill);
    setAttribute(n, "style", style);
    setEscapedContent(doc_, n, text);
  }
}

void Xml::setCellContent(const std::string& groupId, const std::string& firstText,
                         const std::string& firstFill, const std::string& firstFonts,
                         const std::string& secondText, const std::string& secondFill,
                         const std::string& secondFonts, const std::string& linkId) {
  if (!doc_) return;
  ResultGuard r{evaluate("//*[@id=$id and name()='g']/*[name()='g']", {{"id", groupId}})};
  const std::vector<xmlNodePtr> groups = nodesOf(r.r);
  for (size_t i = 0; i < groups.size(); ++i) {
    xmlNodePtr group = groups[i];
    if (i == 0)
      setAttribute(group, "display", secondText.empty() && !firstText.empty() ? "inline" : "none");
    if (i == 1) setAttribute(group, "display", !secondText.empty() ? "inline" : "none");

    int filled = 0;
    for (xmlNodePtr g = group->children; g; g = g->next) {
      if (!isElement(g, "g")) continue;
      for (xmlNodePtr t = g->children; t; t = t->next) {
        // A bare text element is a placeholder, neither filled nor counted.
        if (!isElement(t, "text") || !t->properties) continue;
        const bool first = filled++ == 0;
        const std::string& fonts = first ? firstFonts : secondFonts;
        setAttribute(t, "fill", first ? firstFill : secondFill);
        if (!fonts.empty()) setAttribute(t, "style", "font-family:" + quoteFontFamilyList(fonts));
        setEscapedContent(doc_, t, first ? firstText : secondText);
      }
    }
    if (linkId.empty()) continue;
    for (xmlNodePtr u = group->children; u; u = u->next) {
      if (isElement(u, "use")) setAttribute(u, "xlink:href", "#" + linkId);
    }
  }
}

void Xml::setDiscLabelMask(const std::string& elementId, const std::string& attributeName,
                           const std::string& value) {
  if (!doc_) return;
  ResultGuard r{evaluate("//*[@id='maskdisclabel_foreground']/*[name()='g']/*[@id=$id]",
                         {{"id", elementId}})};
  for (xmlNodePtr n : nodesOf(r.r)) setAttribute(n, attributeName.c_str(), value);
}

void Xml::dumpDocument(std::string& out) const {
  out.clear();
  if (!doc_) return;
  xmlChar* buffer = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc_, &buffer, &size);
  if (buffer) out.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
  xmlFree(buffer);
}

// ---- text helpers ----

std::string quoteFontFamilyList(const std::string& fontFamilies) {
  if (fontFamilies.empty()) return fontFamilies;
  std::stringstream in(fontFamilies);
  std::string token, joined;
  bool firstToken = true;
  while (std::getline(in, token, ',')) {
    bool space = false;
    for (unsigned char c : token) space = space || std::isspace(c);
    const bool endsWithDigit = !token.empty() && std::isdigit(static_cast<unsigned char>(token.back()));
    if (!firstToken) joined += ",";
    joined += space && endsWithDigit ? "\"" + token + "\"" : token;
    firstToken = false;
  }
  return joined.empty() ? fontFamilies : joined;
}

std::string replaceAll(const std::string& text, const std::string& what,
                       const std::string& replacement) {
  if (what.empty()) return text;
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out += replacement;
    from = at + what.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace orvane::workshelf
