#include "workshelf/works/svg/SvgSafetyCheck.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <string_view>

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

bool isAnimationElement(std::string_view localName) {
  return localName == "set" || localName == "animate" || localName == "animateTransform" ||
         localName == "animateMotion" || localName == "animateColor";
}

// An animation may not retarget a link or an event handler; its values are
// script-URL checked one by one.
int checkAnimationAttribute(std::string_view localName, std::string_view value) {
  if (localName == "attributeName") {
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
  if (localName == "to" || localName == "from" || localName == "by" || localName == "values") {
    size_t start = 0;
    while (start <= value.size()) {
      const size_t end = std::min(value.find(';', start), value.size());
      if (int code = checkNotScriptUrl(value.substr(start, end - start))) return code;
      start = end + 1;
    }
  }
  return kSvgPass;
}

bool isStyleLikeAttribute(std::string_view localName) {
  for (std::string_view name : {"style", "clip-path", "cursor", "fill", "filter", "marker-mid",
                                "marker-start", "marker-end", "mask", "stroke"}) {
    if (localName == name) return true;
  }
  return false;
}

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

bool walk(xmlTextReaderPtr reader, SvgCheckResult& result) {
  ReaderCloser closer{reader};
  if (reader == nullptr) {
    result.code = kSvgCannotOpen;
    return false;
  }
  xmlTextReaderSetStructuredErrorHandler(reader, ignoreErrors, nullptr);

  std::string pending;
  bool hasPending = false;
  int pendingLine = -1;
  auto flushPending = [&]() {
    if (!hasPending) return;
    if (int code = checkUrlReferences(pending)) {
      result.code = code;
      result.line = pendingLine;
    }
    pending.clear();
    hasPending = false;
  };

  int status = 1;
  while (result.code == 0 && (status = xmlTextReaderRead(reader)) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    switch (type) {
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA: {
        const std::string_view value = text(xmlTextReaderConstValue(reader));
        if (!hasPending) {
          pending.assign(value);
          // libxml2 gives a text node the line where it ended.
          int line = nodeLine(reader);
          for (char c : value) line -= c == '\n' ? 1 : 0;
          pendingLine = std::max(line, 1);
          hasPending = true;
        } else {
          pending.append(value);
        }
        break;
      }
      case XML_READER_TYPE_ELEMENT:
        flushPending();
        if (result.code == 0) result.code = checkSvgElement(reader);
        break;
      case XML_READER_TYPE_END_ELEMENT:
        flushPending();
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
  if (localName == "href") {
    if (int code = checkNotScriptUrl(value)) return code;
    return checkUrlTarget(value);
  }
  if (isAnimationElement(elementName)) return checkAnimationAttribute(localName, value);
  return kSvgPass;
}

bool checkSvgFile(const std::string& path, SvgCheckResult& result) {
  result = SvgCheckResult{};
  xmlInitParser();
  return walk(xmlReaderForFile(path.c_str(), nullptr, kReaderOptions), result);
}

bool checkSvgMemory(const char* data, size_t size, SvgCheckResult& result) {
  result = SvgCheckResult{};
  xmlInitParser();
  if (size > static_cast<size_t>(INT32_MAX)) {
    result.code = kSvgReaderError;
    return false;
  }
  return walk(xmlReaderForMemory(data, static_cast<int>(size), nullptr, nullptr, kReaderOptions),
              result);
}

}  // namespace orvane::workshelf::svg
