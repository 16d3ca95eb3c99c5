#pragma once
// The data manager's one layer over libxml2. Every question is one XPath query
// over a document parsed from a text in memory; no file is opened here.
//
// Parsing never substitutes entities, never loads an external DTD and never
// touches the network. Values that come from documents (ids, item names,
// languages) are bound as XPath variables, never pasted into an expression,
// so no value can change what a query selects.
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _xmlDoc;
struct _xmlNode;
struct _xmlXPathContext;
struct _xmlXPathObject;

namespace orvane::workshelf {

// One entry of a theme's print image list.
struct PrintImageEntry {
  std::string name;  // "templates_" + base name of the data file
  std::string data;
  std::string printData;
};

class Xml {
 public:
  // One CalendarItems element of a layout: its basismonth and its
  // (object id, item type) pairs in document order.
  struct CalendarItems {
    std::string basismonth;
    std::vector<std::pair<std::string, std::string>> items;
  };
  // Values bound to $name variables of an expression.
  using Variables = std::vector<std::pair<std::string, std::string>>;

  Xml();
  ~Xml();
  Xml(const Xml&) = delete;
  Xml& operator=(const Xml&) = delete;

  // Readers: parse, answer, release. An empty text, a text that does not
  // parse and a query that matches nothing give the empty answer.
  // The two number readers throw std::invalid_argument / std::out_of_range
  // (std::stoi) for content that does not begin with a number.
  static int getDefaultFontSize(const std::string& xml, const std::string& paperSize,
                                const std::string& paperOrientation);
  static std::string getLayoutInfo(const std::string& theme, const std::string& paperSize,
                                   const std::string& paperOrientation);
  static std::string getLocalizedString(const std::string& themeExInfo, const std::string& item,
                                        const std::string& language);
  static int getPrintSettings(const std::string& layoutXml, const std::string& attribute);
  // Clears `out` first.
  static void getChildIds(const std::string& xml, const std::string& slashPath,
                          std::vector<std::string>& out);
  static std::string getAttributeValues(const std::string& xml, const std::string& slashPath,
                                        const std::string& attribute);
  // Appends; `xpath` is the caller's own expression, and any value taken
  // from a document goes into `variables` ($name), not into the text.
  static void getObjectIds(const std::string& xml, const std::string& xpath,
                           std::vector<std::string>& out, const Variables& variables = {});
  static void getPrintImageList(const std::string& theme, const std::vector<std::string>& names,
                                std::vector<PrintImageEntry>& out);
  static void getCalendarItems(const std::string& layoutXml,
                               std::vector<std::shared_ptr<CalendarItems>>& out);
  // The SVG re-serialised with the images of the groups tagged; each tag's
  // name (possibly empty) is appended to `names`. The input unchanged when
  // `groupIds` is empty or the SVG does not parse.
  static std::string tagTemplateImages(const std::string& svg,
                                       const std::vector<std::string>& groupIds,
                                       std::vector<std::string>& names);

  // Editing a held document.
  // Releases what is held, then parses; false (nothing held) when the text
  // does not parse.
  bool parse(const std::string& text);
  bool hasDocument() const { return doc_ != nullptr; }
  void setGroupText(const std::string& groupId, const std::string& text, const std::string& fill,
                    const std::string& fontFamilies);
  void setCellContent(const std::string& groupId, const std::string& firstText,
                      const std::string& firstFill, const std::string& firstFonts,
                      const std::string& secondText, const std::string& secondFill,
                      const std::string& secondFonts, const std::string& linkId);
  void setDiscLabelMask(const std::string& elementId, const std::string& attribute,
                        const std::string& value);
  // The held document with its XML declaration, not re-indented; "" when
  // none is held.
  void dumpDocument(std::string& out) const;
  // Frees result, context and document, each if held.
  void release();

  // Parses `xml` into this object and evaluates; the result only when its
  // node set is non-empty. The document and context stay held; the result is
  // held too (and freed by release or the next query).
  _xmlXPathObject* query(const std::string& xml, const std::string& xpath,
                         const Variables& variables = {});
  // Evaluates on the held document with a fresh context; the caller frees the
  // result (xmlXPathFreeObject). Null when nothing matches.
  _xmlXPathObject* evaluate(const std::string& xpath, const Variables& variables = {});

  // "/a//b/" -> /*[name()='a']/*[name()='b']. A segment holding both kinds
  // of quote cannot be written as a literal and gives "" (matches nothing).
  static std::string toNameXPath(const std::string& slashPath);
  static _xmlNode* findChild(_xmlNode* element, const std::string& name);
  // With an empty value: the first element child of that name.
  static _xmlNode* findChildWithAttribute(_xmlNode* element, const std::string& name,
                                          const std::string& attribute, const std::string& value);
  // "templates_" + the reference's base name without extension; "" (and no
  // change) when the image has no XLink href.
  static std::string tagTemplateImage(_xmlNode* image);

  // Attribute value, "" when absent.
  static std::string attribute(_xmlNode* element, const char* name);
  // Text content of a node, "" when it has none.
  static std::string content(_xmlNode* node);

 private:
  _xmlXPathObject* evaluateWithRetry(const std::string& xpath, const Variables& variables);
  void newContext(const Variables& variables);

  _xmlDoc* doc_ = nullptr;
  _xmlXPathContext* context_ = nullptr;
  _xmlXPathObject* result_ = nullptr;
};

// Quotes each token of a comma-separated font family list that holds white
// space and ends with a digit, for an SVG style attribute.
std::string quoteFontFamilyList(const std::string& fontFamilies);
// Every occurrence replaced left to right; the replacement is not searched
// again. An empty `what` changes nothing.
std::string replaceAll(const std::string& text, const std::string& what,
                       const std::string& replacement);

}  // namespace orvane::workshelf
