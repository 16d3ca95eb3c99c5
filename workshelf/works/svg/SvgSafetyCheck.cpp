#include "workshelf/works/svg/SvgSafetyCheck.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "workshelf/works/svg/SvgPageLimits.h"
#include "workshelf/works/svg/SvgUrlRules.h"

namespace orvane::workshelf::svg {
namespace {

constexpr std::string_view kXmlSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

// Network access off, no entity substitution, no external subset: the page
// is judged as written, and nothing outside it is fetched while judging.
constexpr int kReaderOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string_view text(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Elements that run script or embed another document. They are refused in
// every namespace: an HTML parser that meets the page inline does not care
// which namespace the file declared.
int embeddingElementCode(std::string_view localName) {
  if (equalsNoCase(localName, "script")) return kSvgScriptElement;
  for (std::string_view name : {"webview", "foreignobject", "iframe", "object", "embed"}) {
    if (equalsNoCase(localName, name)) return kSvgEmbeddingElement;
  }
  return kSvgPass;
}

// Names here and below compare without case: an HTML parser that meets the
// page inline reads SET, HREF= and STYLE= as set, href= and style=.
bool isAnimationElement(std::string_view localName) {
  for (std::string_view name : {"set", "animate", "animateTransform", "animateMotion", "animateColor"}) {
    if (equalsNoCase(localName, name)) return true;
  }
  return false;
}

// An animation may not retarget a link or an event handler; its values are
// script-URL checked one by one, and as CSS, since they can set a style-like
// attribute to a url().
int checkAnimationAttribute(std::string_view localName, std::string_view value) {
  if (equalsNoCase(localName, "attributeName")) {
    std::string_view target = value;
    while (!target.empty() && isSvgWhite(target.front())) target.remove_prefix(1);
    while (!target.empty() && isSvgWhite(target.back())) target.remove_suffix(1);
    if (const size_t colon = target.find(':'); colon != std::string_view::npos) {
      target = target.substr(colon + 1);
    }
    if (isEventAttributeName(target)) return kSvgEventAttribute;
    if (equalsNoCase(target, "href")) return kSvgScriptUrl;
    return kSvgPass;
  }
  if (equalsNoCase(localName, "to") || equalsNoCase(localName, "from") || equalsNoCase(localName, "by") ||
      equalsNoCase(localName, "values")) {
    size_t start = 0;
    while (start <= value.size()) {
      const size_t end = std::min(value.find(';', start), value.size());
      if (int code = checkNotScriptUrl(value.substr(start, end - start))) return code;
      start = end + 1;
    }
    return checkUrlReferences(value);
  }
  return kSvgPass;
}

bool isStyleLikeAttribute(std::string_view localName) {
  for (std::string_view name : {"style", "clip-path", "cursor", "fill", "filter", "marker-mid",
                                "marker-start", "marker-end", "mask", "stroke"}) {
    if (equalsNoCase(localName, name)) return true;
  }
  return false;
}

// The text of a style element is CSS, in every namespace and case; the text
// of any other element is not.
bool isStyleElement(std::string_view localName) { return equalsNoCase(localName, "style"); }

struct ReaderCloser {
  xmlTextReaderPtr reader;
  ~ReaderCloser() {
    if (reader != nullptr) xmlFreeTextReader(reader);
  }
};

void ignoreErrors(void*, xmlErrorPtr) {}

// The line of the node the reader stands on; the parser itself may already
// have read ahead.
int nodeLine(xmlTextReaderPtr reader) {
  const xmlNodePtr node = xmlTextReaderCurrentNode(reader);
  const long line = node != nullptr ? xmlGetLineNo(node) : -1;
  return line > 0 ? static_cast<int>(line) : xmlTextReaderGetParserLineNumber(reader);
}

// libxml2 gives a text node the line where it ended.
int textStartLine(xmlTextReaderPtr reader, std::string_view value) {
  int line = nodeLine(reader);
  for (char c : value) line -= c == '\n' ? 1 : 0;
  return std::max(line, 1);
}

bool walk(xmlTextReaderPtr reader, SvgCheckResult& result) {
  ReaderCloser closer{reader};
  if (reader == nullptr) {
    result.code = kSvgCannotOpen;
    return false;
  }
  xmlTextReaderSetStructuredErrorHandler(reader, ignoreErrors, nullptr);

  // The open style elements, innermost last. A style sheet is the text of
  // the element's own text children joined, so a comment or a child element
  // between two parts of a word does not split it.
  struct StyleSheet {
    int depth;
    std::string css;
    int line = -1;  // where its text begins
  };
  std::vector<StyleSheet> sheets;

  int status = 1;
  while (result.code == 0 && (status = xmlTextReaderRead(reader)) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    switch (type) {
      // White space counts: "a" <g/> " " <g/> "url(" is "a url(" to CSS.
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      case XML_READER_TYPE_WHITESPACE:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: {
        if (sheets.empty()) break;
        StyleSheet& sheet = sheets.back();
        const std::string_view value = text(xmlTextReaderConstValue(reader));
        if (xmlTextReaderDepth(reader) == sheet.depth + 1) {
          if (sheet.line == -1) sheet.line = textStartLine(reader, value);
          sheet.css.append(value);
        } else if (int code = checkUrlReferences(value)) {
          // Deeper text is no part of the sheet, but is judged as if it were.
          result.code = code;
          result.line = textStartLine(reader, value);
        }
        break;
      }
      case XML_READER_TYPE_ELEMENT:
        result.code = checkSvgElement(reader);
        if (result.code == 0 && isStyleElement(text(xmlTextReaderConstLocalName(reader))) &&
            xmlTextReaderIsEmptyElement(reader) != 1) {
          sheets.push_back({xmlTextReaderDepth(reader), {}, -1});
        }
        break;
      case XML_READER_TYPE_END_ELEMENT:
        if (!sheets.empty() && xmlTextReaderDepth(reader) == sheets.back().depth) {
          if (int code = checkUrlReferences(sheets.back().css)) {
            result.code = code;
            result.line = sheets.back().line;
          }
          sheets.pop_back();
        }
        break;
      // A document type can declare entities that expand into markup or
      // pull in outside files; a page has no use for one.
      case XML_READER_TYPE_DOCUMENT_TYPE:
      case XML_READER_TYPE_ENTITY_REFERENCE:
      case XML_READER_TYPE_ENTITY:
        result.code = kSvgReaderError;
        break;
      // A style sheet instruction loads an outside style sheet when the page
      // is shown on its own.
      case XML_READER_TYPE_PROCESSING_INSTRUCTION:
        if (equalsNoCase(text(xmlTextReaderConstLocalName(reader)), "xml-stylesheet")) {
          result.code = kSvgForeignScheme;
        }
        break;
      default:
        break;
    }
  }
  if (result.code == 0 && status < 0) result.code = kSvgReaderError;
  if (result.code != 0 && result.line == -1) result.line = nodeLine(reader);
  return result.code == 0;
}

}  // namespace

int checkSvgElement(xmlTextReaderPtr reader) {
  const std::string_view localName = text(xmlTextReaderConstLocalName(reader));
  if (localName.empty()) return kSvgElementWithoutName;
  if (int code = embeddingElementCode(localName)) return code;
  if (xmlTextReaderMoveToFirstAttribute(reader) != 1) return kSvgPass;
  const std::string element(localName);
  int code = kSvgPass;
  do {
    code = checkSvgAttribute(reader, element);
  } while (code == kSvgPass && xmlTextReaderMoveToNextAttribute(reader) == 1);
  xmlTextReaderMoveToElement(reader);
  return code;
}

int checkSvgAttribute(xmlTextReaderPtr reader, const std::string& elementName) {
  const std::string_view localName = text(xmlTextReaderConstLocalName(reader));
  if (localName.empty()) return kSvgAttributeWithoutName;
  const xmlChar* rawValue = xmlTextReaderConstValue(reader);
  if (rawValue == nullptr) return kSvgAttributeWithoutValue;
  const std::string_view value = text(rawValue);
  if (isEventAttributeName(localName)) return kSvgEventAttribute;
  if (text(xmlTextReaderConstNamespaceUri(reader)) == kXmlSchemaInstance && localName == "schemaLocation" &&
      anyTokenHasUriScheme(value)) {
    return kSvgSchemaLocation;
  }
  if (isStyleLikeAttribute(localName)) return checkUrlReferences(value);
  if (equalsNoCase(localName, "href")) {
    if (int code = checkNotScriptUrl(value)) return code;
    return checkUrlTarget(value);
  }
  if (isAnimationElement(elementName)) return checkAnimationAttribute(localName, value);
  return kSvgPass;
}

bool checkSvgFile(const std::string& path, SvgCheckResult& result) {
  result = SvgCheckResult{};
  // Read here rather than by libxml2, which would also open addresses and
  // compressed files: the page is judged as the bytes the scan saw. Only a
  // regular file is opened; a pipe would block the command for ever.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    result.code = kSvgCannotOpen;
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kSvgMaxPageBytes) {
    result.code = error ? kSvgCannotOpen : kSvgReaderError;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string page(static_cast<size_t>(size), '\0');
  if (!in || !in.read(page.data(), static_cast<std::streamsize>(page.size()))) {
    result.code = kSvgCannotOpen;
    return false;
  }
  // A file that grew since its size was read is judged by what was read.
  return checkSvgMemory(page.data(), page.size(), result);
}

bool checkSvgMemory(const char* data, size_t size, SvgCheckResult& result) {
  result = SvgCheckResult{};
  if (size > kSvgMaxPageBytes) {
    result.code = kSvgReaderError;
    return false;
  }
  const SvgPageScan scan = scanSvgPage(std::string_view(data, size));
  if (scan.whole || scan.parseBytes > 0) {
    xmlInitParser();
    walk(xmlReaderForMemory(data, static_cast<int>(scan.parseBytes), nullptr, nullptr, kReaderOptions), result);
  }
  // The part the scan refused is a reader error where it begins, unless the
  // part before it already failed on its own.
  if (!scan.whole && (result.code == kSvgPass || result.code == kSvgReaderError)) {
    result.code = kSvgReaderError;
    result.line = scan.line;
  }
  return result.code == kSvgPass;
}

}  // namespace orvane::workshelf::svg
