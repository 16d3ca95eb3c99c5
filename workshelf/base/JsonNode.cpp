/*
 * Wraps JSON values in nodes that remember where they were taken from. A child from getObject or
 * getObjectArray holds its own copy of the value, with a weak link to the parent's cell and the
 * key and index of its place there. When a setter changes a node, propagate repeats the write up
 * the chain of parents until a link is missing or dead. Changes in a parent do not reach children
 * already taken. The getters find a member through member() and read it through the convert
 * functions, which leave the output alone when the value does not fit.
 */
#include "workshelf/base/JsonNode.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/text/BoundedJson.h"

namespace orvane::workshelf {

using nlohmann::json;

// Returned by toString in place of a value that cannot be written as JSON.
const char* const JsonNode::kUnwritableText =
    "{ \"result\" : \"false\", \"printerName\" : \"\", \"code\" : \"2003\", \"message\" : "
    "\"Cannot Get String From JsonObject.\" }";

// A node's content and its place in the parent, kept behind a shared pointer so that children can
// refer to it weakly. A child thus never keeps its parent alive.
struct JsonNode::Cell {
  std::weak_ptr<Cell> parent;
  std::string key;
  // Position in the parent's array for a child from getObjectArray; kNoIndex for one reached by
  // key alone.
  int32_t index = kNoIndex;
  json value;
};

namespace {

// A text's leading decimal integer: white space skipped, the rest ignored.
template <typename T>
bool leadingInteger(const std::string& text, T& out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(begin, &end, 10);
  // No digits, or a number beyond long long, is a failure: " 42px" gives 42, "px" gives nothing.
  if (end == begin || errno == ERANGE) return false;
  // Catches what fits long long but not T, such as "3000000000" for an int.
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(v);
  return true;
}

template <typename T>
bool numberAs(const json& m, T& out) {
  using L = std::numeric_limits<T>;
  // Must come before the integer test, which is true for unsigned numbers as well.
  if (m.is_number_unsigned()) {
    const auto u = m.get<uint64_t>();
    if (u > static_cast<uint64_t>(L::max())) return false;
    out = static_cast<T>(u);
    return true;
  }
  if (m.is_number_integer()) {
    const auto i = m.get<int64_t>();
    if (i < static_cast<int64_t>(L::min()) || i > static_cast<int64_t>(L::max())) return false;
    out = static_cast<T>(i);
    return true;
  }
  if (m.is_number_float()) {
    // Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. The upper limit below is
    // written as the negated minimum because the largest int64_t has no exact double, and the
    // negated condition also turns NaN away.
    const double d = std::trunc(m.get<double>());
    // The bounds are powers of two, exact in a double.
    if (!(d >= static_cast<double>(L::min()) && d < -static_cast<double>(L::min()))) return false;
    out = static_cast<T>(d);
    return true;
  }
  return false;
}

}  // namespace

JsonNode::JsonNode() : cell_(std::make_shared<Cell>()) {}

JsonNode::JsonNode(const std::string& text) : JsonNode() { parse(text); }

// Copies the place along with the value, so setters on the copy write back to the same parent.
// Children taken from the original stay linked to the original.
JsonNode::JsonNode(const JsonNode& other) : cell_(std::make_shared<Cell>(*other.cell_)) {}

// Takes over the cell itself, so children linked to it now belong to the new node. The source gets
// a fresh cell, because the other methods use cell_ without checking it.
JsonNode::JsonNode(JsonNode&& other) noexcept
    : cell_(std::exchange(other.cell_, std::make_shared<Cell>())) {}

JsonNode& JsonNode::operator=(const JsonNode& other) {
  // The cell stays, so children of this node stay linked to it.
  if (cell_ != other.cell_) *cell_ = *other.cell_;
  return *this;
}

// Unlike the copying assignment this replaces the cell, so children of the old value lose their
// parent and stop writing back.
JsonNode& JsonNode::operator=(JsonNode&& other) noexcept {
  if (cell_ != other.cell_) cell_ = std::exchange(other.cell_, std::make_shared<Cell>());
  return *this;
}

JsonNode::~JsonNode() = default;

// A text that does not parse changes nothing, neither the value nor the link. A parsed one makes
// the node a root, since its new value no longer mirrors a member of the former parent.
void JsonNode::parse(const std::string& text) {
  json parsed = platform::text::parseJson(text);
  if (parsed.is_discarded()) return;
  cell_->value = std::move(parsed);
  detach();
}

void JsonNode::detach() {
  cell_->parent.reset();
  cell_->index = kNoIndex;
}

const std::string& JsonNode::key() const { return cell_->key; }
int32_t JsonNode::index() const { return cell_->index; }
bool JsonNode::hasParent() const { return !cell_->parent.expired(); }
json& JsonNode::value() { return cell_->value; }
const json& JsonNode::value() const { return cell_->value; }

// Turns a null value into an object and adds a missing key as null, so even reading can change the
// node. The result is nullptr only when the value is of another kind, and the pointer holds only
// until the value changes.
json* JsonNode::member(const std::string& key) {
  json& v = cell_->value;
  if (v.is_null()) v = json::object();
  if (!v.is_object()) return nullptr;
  return &v[key];
}

// Takes a boolean or a string beginning with an integer: "0" is false, "12" is true, and "true"
// fails for want of digits. JSON numbers are not accepted.
bool JsonNode::convertBool(const json& m, bool& out) {
  if (m.is_boolean()) {
    out = m.get<bool>();
    return true;
  }
  int n = 0;
  if (m.is_string() && leadingInteger(m.get_ref<const std::string&>(), n)) {
    out = n != 0;
    return true;
  }
  return false;
}

bool JsonNode::convertInt(const json& m, int& out) {
  if (m.is_number()) return numberAs(m, out);
  return m.is_string() && leadingInteger(m.get_ref<const std::string&>(), out);
}

bool JsonNode::convertInt64(const json& m, int64_t& out) {
  if (m.is_number()) return numberAs(m, out);
  return m.is_string() && leadingInteger(m.get_ref<const std::string&>(), out);
}

bool JsonNode::convertString(const json& m, std::string& out) {
  if (m.is_string()) {
    out = m.get<std::string>();
  } else if (m.is_number_float()) {
    char buf[64];
    // Going through float limits the text to 39 digits before the point and six after it, which
    // fits the buffer. 1.5 becomes "1.500000".
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(static_cast<float>(m.get<double>())));
    out = buf;
  } else if (m.is_number_unsigned()) {
    out = std::to_string(static_cast<int64_t>(m.get<uint64_t>()));
  } else if (m.is_number_integer()) {
    out = std::to_string(m.get<int64_t>());
  } else {
    return false;
  }
  return true;
}

// As in the getters below, a value that is absent or does not convert leaves out as it was, so the
// caller can preset a default.
void JsonNode::getBool(bool& out, const std::string& key) {
  if (json* m = member(key)) convertBool(*m, out);
}

void JsonNode::getInt(int& out, const std::string& key) {
  if (json* m = member(key)) convertInt(*m, out);
}

void JsonNode::getInt64(int64_t& out, const std::string& key) {
  if (json* m = member(key)) convertInt64(*m, out);
}

void JsonNode::getString(std::string& out, const std::string& key) {
  if (json* m = member(key)) convertString(*m, out);
}

// Appends to out. An array is read up to its first element that is not a string, so ["a", 3, "b"]
// adds only "a"; a single string or number adds one entry unless it is empty.
void JsonNode::getStringList(std::vector<std::string>& out, const std::string& key) {
  json* m = member(key);
  if (!m) return;
  if (m->is_array()) {
    for (const json& e : *m) {
      if (!e.is_string()) break;
      out.push_back(e.get<std::string>());
    }
    return;
  }
  std::string one;
  if (convertString(*m, one) && !one.empty()) out.push_back(std::move(one));
}

void JsonNode::getObject(JsonNode& out, const std::string& key) {
  json* m = member(key);
  if (!m) return;
  if (m->is_object()) {
    // Copied first because out may be this very node, whose value contains the member being read.
    json copy = *m;
    out.cell_->value = std::move(copy);
  } else if (m->is_string()) {
    const std::string text = m->get<std::string>();
    out.parse(text);
  } else {
    return;
  }
  // Set only now, because parse() cuts the link when it succeeds.
  out.cell_->key = key;
  out.cell_->index = kNoIndex;
  // A node cannot be its own parent: the write-back would never end.
  if (out.cell_ != cell_) out.cell_->parent = cell_;
}

void JsonNode::getObjectArray(std::vector<JsonNode>& out, const std::string& key) {
  json* m = member(key);
  if (!m || !m->is_array()) return;
  const json elements = *m;  // `out` may hold this node
  for (size_t i = 0; i < elements.size(); ++i) {
    JsonNode child;
    child.cell_->value = elements[i];
    child.cell_->key = key;
    // Together with the key this addresses the element: a child with key "pages" and index 2 that
    // sets "id" writes to /pages/2/id in the parent.
    child.cell_->index = static_cast<int32_t>(i);
    child.cell_->parent = cell_;
    out.push_back(std::move(child));
  }
}

// The value must be an object or null; null gives no keys, while key() throws for the elements of
// an array.
void JsonNode::getKeys(std::vector<std::string>& out) const {
  const json& v = cell_->value;
  for (auto it = v.begin(); it != v.end(); ++it) out.push_back(it.key());
}

// Adds nothing to the node, and treats a key that a getter added as null as absent.
bool JsonNode::has(const std::string& key) const {
  const json& v = cell_->value;
  if (!v.is_object()) return false;
  auto it = v.find(key);
  return it != v.end() && !it->is_null();
}

// Like the two tests below it goes through member(), so asking for a missing key adds it as null.
bool JsonNode::isBool(const std::string& key) {
  json* m = member(key);
  return m && m->is_boolean();
}

bool JsonNode::isNumber(const std::string& key) {
  json* m = member(key);
  return m && m->is_number();
}

bool JsonNode::isString(const std::string& key) {
  json* m = member(key);
  return m && m->is_string();
}

json JsonNode::storedForm(const JsonNode& child) {
  const json& v = child.cell_->value;
  // Null, an empty object and an empty array are all stored as {}.
  if (v.is_null() || ((v.is_object() || v.is_array()) && v.empty())) return json::object();
  // Through text, as the stored form is defined; a string that is not UTF-8
  // makes dump() throw.
  return json::parse(v.dump());
}

// The key is one token of the pointer whatever it holds: a "/" or "~" in a key
// names that member, never a nested one.
void JsonNode::propagate(const std::string& key, const json& newValue) {
  std::vector<std::string> tokens{key};
  std::shared_ptr<Cell> node = cell_;
  // Each step up puts the node's own place in front of the path. If a page is element 2 of "pages"
  // in a node that is itself "work" in the root, setting "id" writes /pages/2/id in that node and
  // then /work/pages/2/id in the root.
  for (std::shared_ptr<Cell> parent = node->parent.lock(); parent;
       node = parent, parent = node->parent.lock()) {
    // The index goes in first and the key then in front of it, which gives key before index in the
    // path.
    if (node->index != kNoIndex) tokens.insert(tokens.begin(), std::to_string(node->index));
    if (!node->key.empty()) tokens.insert(tokens.begin(), node->key);
    json::json_pointer ptr;
    for (const std::string& t : tokens) ptr /= t;
    parent->value[ptr] = newValue;
  }
}

// The setters write to this node first and then to its ancestors. A null value becomes an object
// on the way; any other kind that is not an object makes operator[] throw before an ancestor is
// touched.
void JsonNode::setBool(const std::string& key, bool v) {
  cell_->value[key] = v;
  propagateBool(key, v);
}
void JsonNode::setInt(const std::string& key, int v) {
  cell_->value[key] = v;
  propagateInt(key, v);
}
void JsonNode::setInt64(const std::string& key, int64_t v) {
  cell_->value[key] = v;
  propagateInt64(key, v);
}
void JsonNode::setIntArray(const std::string& key, const std::vector<int>& v) {
  cell_->value[key] = v;
  propagateIntArray(key, v);
}
void JsonNode::setString(const std::string& key, const std::string& v) {
  cell_->value[key] = v;
  propagateString(key, v);
}
void JsonNode::setCString(const std::string& key, const char* v) {
  // A null pointer is stored as an empty string, here and in the ancestors.
  cell_->value[key] = v ? v : "";
  propagateCString(key, v);
}
void JsonNode::setStringArray(const std::string& key, const std::vector<std::string>& v) {
  cell_->value[key] = v;
  propagateStringArray(key, v);
}
void JsonNode::setObject(const std::string& key, const JsonNode& child) {
  // Made before the node is changed, so that an exception from storedForm leaves the node and its
  // ancestors as they were.
  json stored = storedForm(child);
  cell_->value[key] = stored;
  propagate(key, stored);
}
void JsonNode::setObjectArray(const std::string& key, const std::vector<JsonNode>& children) {
  // Begins as an array, so an empty list is stored as [] and not as null.
  json stored = json::array();
  for (const JsonNode& c : children) stored.push_back(storedForm(c));
  cell_->value[key] = stored;
  propagate(key, stored);
}

// The propagate functions from here on change only the ancestors, never this node's own value.
void JsonNode::propagateBool(const std::string& key, bool v) { propagate(key, json(v)); }
void JsonNode::propagateInt(const std::string& key, int v) { propagate(key, json(v)); }
void JsonNode::propagateInt64(const std::string& key, int64_t v) { propagate(key, json(v)); }
void JsonNode::propagateIntArray(const std::string& key, const std::vector<int>& v) {
  propagate(key, json(v));
}
void JsonNode::propagateString(const std::string& key, const std::string& v) {
  propagate(key, json(v));
}
void JsonNode::propagateCString(const std::string& key, const char* v) {
  propagate(key, json(v ? v : ""));
}
void JsonNode::propagateStringArray(const std::string& key, const std::vector<std::string>& v) {
  propagate(key, json(v));
}
void JsonNode::propagateObject(const std::string& key, const JsonNode& child) {
  propagate(key, storedForm(child));
}
void JsonNode::propagateObjectArray(const std::string& key, const std::vector<JsonNode>& children) {
  json stored = json::array();
  for (const JsonNode& c : children) stored.push_back(storedForm(c));
  propagate(key, stored);
}

void JsonNode::toString(std::string& out) const {
  try {
    // dump() throws a type_error for a string that is not valid UTF-8.
    out = cell_->value.dump();
  } catch (const json::type_error&) {
    // Replaced rather than appended, so the answer is always one JSON text.
    out = kUnwritableText;
  }
}

std::string JsonNode::toString() const {
  std::string out;
  toString(out);
  return out;
}

}  // namespace orvane::workshelf
