#pragma once
// The data manager's one layer over libxml2. Every question is one XPath query
// over a document parsed from a text in memory; no file is opened here.
//
// Parsing never substitutes entities, never loads an external DTD and never
// touches the network. Values that come from documents (ids, item names,
// languages) are bound as XPath variables, never pasted into an expression,
// so no value can change what a query selects.
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct _xmlDoc;
struct _xmlNode;
struct _xmlXPathContext;
struct _xmlXPathObject;

namespace orvane::workshelf {

class Xml {
 public:
  // Values bound to $name variables of an expression.
  using Variables = std::vector<std::pair<std::string, std::string>>;

  // Frees an evaluate() result when the scope ends.
  struct Result {
    explicit Result(_xmlXPathObject* result) : r(result) {}
    ~Result();
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    _xmlXPathObject* r;
  };

  Xml();
  ~Xml();
  Xml(const Xml&) = delete;
  Xml& operator=(const Xml&) = delete;

  // Readers: parse, answer, release. An empty text, a text that does not
  // parse and a query that matches nothing give the empty answer.
  // Clears `out` first.
  static void getChildIds(const std::string& xml, const std::string& slashPath,
                          std::vector<std::string>& out);
  static std::string getAttributeValues(const std::string& xml, const std::string& slashPath,
                                        const std::string& attribute);
  // Appends; `xpath` is the caller's own expression, and any value taken
  // from a document goes into `variables` ($name), not into the text.
  static void getObjectIds(const std::string& xml, const std::string& xpath,
                           std::vector<std::string>& out, const Variables& variables = {});

  // Editing a held document.
  // Releases what is held, then parses; false (nothing held) when the text
  // does not parse.
  bool parse(const std::string& text);
  bool hasDocument() const { return doc_ != nullptr; }
  // The held document with its XML declaration, not re-indented; "" when
  // none is held.
  void dumpDocument(std::string& out) const;
  // Frees result, context and document, each if held.
  void release();
  // The node's content replaced by the text, escaped for XML.
  void setEscapedContent(_xmlNode* node, const std::string& text);

  // Parses `xml` into this object and evaluates; the result only when its
  // node set is non-empty. The document and context stay held; the result is
  // held too (and freed by release or the next query).
  _xmlXPathObject* query(const std::string& xml, const std::string& xpath,
                         const Variables& variables = {});
  // Evaluates on the held document with a fresh context; the caller frees the
  // result (xmlXPathFreeObject, or a Result). Null when nothing matches.
  _xmlXPathObject* evaluate(const std::string& xpath, const Variables& variables = {});

  // "/a//b/" -> /*[name()='a']/*[name()='b']. A segment holding both kinds
  // of quote cannot be written as a literal and gives "" (matches nothing).
  static std::string toNameXPath(const std::string& slashPath);
  // Nodes of a result, in document order; empty for no result.
  static std::vector<_xmlNode*> nodesOf(_xmlXPathObject* result);
  static bool isElement(_xmlNode* node, const char* name);
  static bool hasAttribute(_xmlNode* node, const std::string& name);
  static _xmlNode* findChild(_xmlNode* element, const std::string& name);
  // With an empty value: the first element child of that name.
  static _xmlNode* findChildWithAttribute(_xmlNode* element, const std::string& name,
                                          const std::string& attribute, const std::string& value);

  // Attribute value, "" when absent.
  static std::string attribute(_xmlNode* element, const char* name);
  // The value of an attribute in a namespace; nullopt when it is absent.
  static std::optional<std::string> namespacedAttribute(_xmlNode* element, const char* name,
                                                        const char* namespaceUri);
  static void setAttribute(_xmlNode* element, const char* name, const std::string& value);
  // Text content of a node, "" when it has none.
  static std::string content(_xmlNode* node);

 private:
  _xmlXPathObject* evaluateWithRetry(const std::string& xpath, const Variables& variables);
  void newContext(const Variables& variables);

  _xmlDoc* doc_ = nullptr;
  _xmlXPathContext* context_ = nullptr;
  _xmlXPathObject* result_ = nullptr;
};

}  // namespace orvane::workshelf
