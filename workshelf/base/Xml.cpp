/*
 * Turns XML text into strings and node lists through libxml2, using XPath to find nodes. An object
 * holds at most one document, one context and one query result, and the result's nodes are
 * pointers into that document, so parsing again or releasing makes them invalid. The static
 * readers each build a short-lived object, query it and copy strings out before it goes. Editing
 * callers instead parse once, evaluate as often as needed, change nodes and dump the document.
 * Each evaluation passes through the same retry, which treats an empty node set as no result.
 */
#include "workshelf/base/Xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <climits>
#include <mutex>
#include <sstream>

namespace orvane::workshelf {
namespace {

// Default parse: no entity substitution, no external DTD, and never the
// network. Parse errors are answered as "nothing", so they are not printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const xmlChar* x(const std::string& text) { return x(text.c_str()); }

// Takes ownership of a string that libxml2 allocated: it is copied, then freed with xmlFree. A
// null becomes "".
std::string takeText(xmlChar* text) {
  if (!text) return "";
  std::string out(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return out;
}

// An expression with an nsTag prefix is expected to fail its first evaluation, because the prefix
// is not bound yet; this handler keeps such errors from being printed.
void silentError(void*, xmlErrorPtr) {}

// Each constructor comes through here, and call_once lets several threads create objects at the
// same time while the parser is initialized only once.
void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// An expression that yields a number, string or boolean has no node set, so it counts as no match
// too.
bool nonEmpty(xmlXPathObjectPtr r) {
  return r && r->nodesetval && r->nodesetval->nodeNr > 0;
}

// A string literal for an expression; "" when the text holds both quotes.
std::string literal(const std::string& text) {
  // XPath 1.0 has no escape inside a literal, so the quote is picked by what the text lacks: it's
  // is written as "it's".
  if (text.find('\'') == std::string::npos) return "'" + text + "'";
  if (text.find('"') == std::string::npos) return "\"" + text + "\"";
  return "";
}

}  // namespace

Xml::Result::~Result() {
  if (r) xmlXPathFreeObject(r);
}

Xml::Xml() { initLibrary(); }

Xml::~Xml() { release(); }

// The result goes before the document its nodes point into. Clearing the pointers lets this run
// repeatedly, as when parse releases and the destructor does so again.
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
  // xmlReadMemory takes the length as an int, so a longer text is refused before the cast could
  // change its size.
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return false;
  doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
  return doc_ != nullptr;
}

// Starting from a new context drops the variables and namespace prefixes of the previous
// evaluation. The context takes over each registered string object and frees it with itself.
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
  // One prefix is bound at a time, and its number is the namespace's position in the list. With
  // two namespaces, nsTag1:item finds nothing in round 0, where only nsTag0 exists, and can match
  // in round 1.
  for (int i = 0; list[i]; ++i) {
    const std::string prefix = "nsTag" + std::to_string(i);
    if (xmlXPathRegisterNs(context_, x(prefix), list[i]->href) != 0) continue;
    r = xmlXPathEvalExpression(x(xpath), context_);
    if (nonEmpty(r)) {
      found = r;
      break;
    }
    if (r) xmlXPathFreeObject(r);
    // Removes the prefix just tried, so the next round sees only its own.
    xmlXPathRegisteredNsCleanup(context_);
  }
  // Only the array is ours to free; the namespaces in it belong to the document.
  xmlFree(list);
  return found;
}

xmlXPathObjectPtr Xml::query(const std::string& xml, const std::string& xpath,
                             const Variables& variables) {
  if (!parse(xml)) return nullptr;
  newContext(variables);
  // The previous result was already freed by the release inside parse, so this assignment loses
  // nothing.
  result_ = evaluateWithRetry(xpath, variables);
  return result_;
}

// Leaves result_ alone, so a result held from query stays valid while the caller works with this
// one.
xmlXPathObjectPtr Xml::evaluate(const std::string& xpath, const Variables& variables) {
  if (!doc_) return nullptr;
  newContext(variables);
  return evaluateWithRetry(xpath, variables);
}

// name() compares the name as written, prefix included, so these paths also work in a document
// with a default namespace without binding any prefix. An empty path gives "", which the
// evaluation answers with null.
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

// Looks at direct children only, in document order. With an empty value the attribute name is not
// consulted.
xmlNodePtr Xml::findChildWithAttribute(xmlNodePtr element, const std::string& name,
                                       const std::string& attributeName, const std::string& value) {
  if (!element) return nullptr;
  for (xmlNodePtr c = element->children; c; c = c->next) {
    if (!isElement(c, name.c_str())) continue;
    if (value.empty() || attribute(c, attributeName.c_str()) == value) return c;
  }
  return nullptr;
}

// An absent attribute and an empty one both give ""; use hasAttribute or namespacedAttribute where
// the difference matters.
std::string Xml::attribute(xmlNodePtr element, const char* name) {
  if (!element || element->type != XML_ELEMENT_NODE) return "";
  return takeText(xmlGetProp(element, x(name)));
}

std::optional<std::string> Xml::namespacedAttribute(xmlNodePtr element, const char* name,
                                                    const char* namespaceUri) {
  xmlChar* value = xmlGetNsProp(element, x(name), x(namespaceUri));
  if (!value) return std::nullopt;
  return takeText(value);
}

std::string Xml::content(xmlNodePtr node) { return node ? takeText(xmlNodeGetContent(node)) : ""; }

std::vector<xmlNodePtr> Xml::nodesOf(xmlXPathObjectPtr r) {
  std::vector<xmlNodePtr> nodes;
  if (!nonEmpty(r)) return nodes;
  for (int i = 0; i < r->nodesetval->nodeNr; ++i) nodes.push_back(r->nodesetval->nodeTab[i]);
  return nodes;
}

// Compares the local name without its prefix, unlike the name() test that toNameXPath writes.
bool Xml::isElement(xmlNodePtr n, const char* name) {
  return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, x(name));
}

bool Xml::hasAttribute(xmlNodePtr n, const std::string& name) {
  return n && n->type == XML_ELEMENT_NODE && xmlHasProp(n, x(name)) != nullptr;
}

void Xml::setAttribute(xmlNodePtr node, const char* name, const std::string& value) {
  xmlSetProp(node, x(name), x(value));
}

void Xml::setEscapedContent(xmlNodePtr node, const std::string& text) {
  // xmlNodeSetContent reads entity references in its input, so a raw & has to be escaped first: "a
  // & b" goes in as "a &amp; b" and is stored as "a & b".
  xmlChar* escaped = xmlEncodeSpecialChars(doc_, x(text));
  xmlNodeSetContent(node, escaped);
  xmlFree(escaped);
}

// ---- readers ----

void Xml::getChildIds(const std::string& xml, const std::string& slashPath,
                      std::vector<std::string>& out) {
  out.clear();
  if (xml.empty()) return;
  Xml doc;
  for (xmlNodePtr n : nodesOf(doc.query(xml, toNameXPath(slashPath)))) {
    for (xmlNodePtr c = n->children; c; c = c->next) {
      // The attribute test also skips the text and comment nodes between elements. An id that is
      // present but empty is still added.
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
    // The search starts at the matched node and moves along its following siblings, whatever their
    // names, up to the first that carries the attribute. Values from several matches are joined
    // without a separator.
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

void Xml::dumpDocument(std::string& out) const {
  out.clear();
  if (!doc_) return;
  xmlChar* buffer = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc_, &buffer, &size);
  // The buffer stays null when the dump fails, which leaves the output empty.
  if (buffer) out.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
  xmlFree(buffer);
}

}  // namespace orvane::workshelf
