/*
 * Wraps one nlohmann JSON value and gives typed access to its members. Text enters through parse
 * or parseQuietly, which replace the value only once parsing has succeeded, and leaves through
 * toString. The getters that return a Value log a missing or unsuitable member and return null,
 * and several of them convert texts. The const At methods take the stored kind as it is and fail
 * silently, while the other At methods build on the getters. Each setter goes through store, which
 * also writes the change into the parent and so on up to the root.
 */
#include "printkit/base/JsonObject.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "platform/text/BoundedJson.h"
#include "printkit/base/JsonExcerpt.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/SdkLogger.h"

namespace orvane::sdk::rendering::json {

namespace {

constexpr const char* kLogSource = "json/JsonObject.cpp";
constexpr const char* kToStringFailure =
    "{ \"result\" : \"false\", \"printerName\" : \"\", \"code\" : \"2003\", \"message\" : "
    "\"Cannot Get String From JsonObject.\" }";

// Returns text.size() for blank text, so callers check the bound before they index. The cast
// matters because isspace is undefined for negative char values.
size_t skipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Leading white space, an optional sign, decimal digits; the rest is ignored.
std::optional<int32_t> toInt32(std::string_view text) {
  // " 42mm" gives 42 and "-7" gives -7, while "abc" and "2147483648" give nothing.
  size_t i = skipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{1} << 32) value = int64_t{1} << 32;  // saturate: out of range anyway
  }
  if (digits == 0) return std::nullopt;
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(value);
}

// As toInt32 for 64-bit unsigned; a minus sign negates modulo 2^64.
std::optional<uint64_t> toUInt64(std::string_view text) {
  size_t i = skipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    const uint64_t d = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, as value * 10 + d could wrap. With value 1844674407370955161 a
    // digit 5 still fits and gives the maximum; a 6 lowers the bound by one and is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  if (digits == 0) return std::nullopt;
  return negative ? uint64_t{0} - value : value;
}

// The longest floating-point prefix, read at single precision.
std::optional<float> toFloat(std::string_view text) {
  size_t i = skipSpace(text);
  if (i < text.size() && text[i] == '+') ++i;
  text.remove_prefix(i);
  // Digits or a decimal point must open the number: no "inf", "nan" or hex forms.
  size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
  if (first >= text.size() ||
      !(std::isdigit(static_cast<unsigned char>(text[first])) || text[first] == '.'))
    return std::nullopt;
  float value = 0;
  // from_chars stops at the first character that does not fit, so "3.5mm" gives 3.5; "1e99" is
  // beyond float and reports an error.
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string parserMessage(const std::exception& e) {
  // The parser quotes the last token it read, which may be part of a secret.
  std::string message = e.what();
  const size_t quote = message.find("; last read:");
  if (quote != std::string::npos) message.resize(quote);
  return message;
}

}  // namespace

// Parsing fills a local value and the swap comes after it, so a refused text leaves the old value
// in place. The refuse lambda always throws, hence no return after its calls.
void CJsonObject::parse(const std::string& text) {
  const auto refuse = [&text](const std::string& message) {
    // Only the length and a short excerpt with secret values masked are logged:
    // the text may be large and may carry access codes.
    KREL_LOG(kError, "%s\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tJSONString is \"%s\" (%zu bytes)",
             message.c_str(), maskedExcerpt(text).c_str(), text.size());
    throw util::CKrelException(1, message);
  };
  // Refused before parsing: the copies and dumps of a deeper value recurse
  // once per level and would end the calling thread.
  if (!platform::text::isJsonDepthWithin(text))
    refuse("nesting deeper than " + std::to_string(platform::text::kMaxJsonDepth) + " levels");
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(text, nullptr, true);
  } catch (const nlohmann::json::exception& e) {
    refuse(parserMessage(e));
  }
  value_.swap(parsed);
  init();
}

// Reports a refusal by false alone, with no log line here, and keeps the old value then. A
// discarded value is how nlohmann marks a parse that failed without an exception.
bool CJsonObject::parseQuietly(const std::string& text) {
  nlohmann::json parsed = platform::text::parseJson(text);
  if (parsed.is_discarded()) return false;
  value_.swap(parsed);
  init();
  return true;
}

std::string CJsonObject::toString() const {
  try {
    // Strict handling throws on a string that is not valid UTF-8; the caller then gets the failure
    // text above instead of an exception.
    return value_.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    KREL_LOG(kError, "Cannot Get String From JsonObject.\t%s", e.what());
    return kToStringFailure;
  }
}

// A null member counts as absent. The getters rely on this check: value_[key] would insert a null
// for a missing key and throw on a value that is not an object.
bool CJsonObject::hasKey(const std::string& key) const {
  if (value_.is_object()) {
    auto it = value_.find(key);
    if (it != value_.end() && !it->is_null()) return true;
  }
  KREL_LOG(kWarning, "<%s> is not found.", key.c_str());
  return false;
}

// The value must be null or an object, as nlohmann throws when key() is asked of an array element.
void CJsonObject::getKeys(std::vector<std::string>& keys) const {
  if (value_.is_null()) return;
  for (auto it = value_.begin(); it != value_.end(); ++it) keys.push_back(it.key());
}

std::optional<std::string> CJsonObject::textAt(const std::string& key) const {
  if (!value_.is_object()) return std::nullopt;
  const auto it = value_.find(key);
  if (it == value_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> CJsonObject::booleanAt(const std::string& key) const {
  if (!value_.is_object()) return std::nullopt;
  const auto it = value_.find(key);
  if (it == value_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

namespace {
// A JSON integer as a 64-bit signed one; none for an unsigned one beyond it.
std::optional<int64_t> signed64(const nlohmann::json& v) {
  // is_number_integer also holds for unsigned values, so the range test must come before get,
  // which would turn 2^63 into a negative number. A float such as 3.0 is refused.
  if (!v.is_number_integer()) return std::nullopt;
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return std::nullopt;
  return v.get<int64_t>();
}

std::optional<int32_t> within32(const std::optional<int64_t>& v) {
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*v);
}
}  // namespace

// Both bounds are inclusive. A value outside them is refused, not clamped: with 0 and 100, 101
// gives nothing.
std::optional<int64_t> CJsonObject::integerAt(const std::string& key, int64_t lowest, int64_t highest) const {
  if (!value_.is_object()) return std::nullopt;
  const auto it = value_.find(key);
  if (it == value_.end()) return std::nullopt;
  const std::optional<int64_t> v = signed64(*it);
  if (!v || *v < lowest || *v > highest) return std::nullopt;
  return v;
}

// The same test as hasKey without its warning, for members that may rightly be absent.
bool CJsonObject::holds(const std::string& key) const {
  if (!value_.is_object()) return false;
  const auto it = value_.find(key);
  return it != value_.end() && !it->is_null();
}

std::optional<CJsonObject> CJsonObject::objectAt(const std::string& key) const {
  if (!value_.is_object()) return std::nullopt;
  const auto it = value_.find(key);
  if (it == value_.end() || !it->is_object()) return std::nullopt;
  CJsonObject copy;
  copy.value_ = *it;
  return copy;
}

// An empty array gives an empty vector, while a missing member or another kind gives nothing.
// Elements are not checked, so they may be of any JSON kind.
std::optional<std::vector<CJsonObject>> CJsonObject::elementsAt(const std::string& key) const {
  if (!value_.is_object()) return std::nullopt;
  const auto it = value_.find(key);
  if (it == value_.end() || !it->is_array()) return std::nullopt;
  std::vector<CJsonObject> elements(it->size());
  for (size_t i = 0; i < elements.size(); ++i) elements[i].value_ = (*it)[i];
  return elements;
}

// getInt limits only texts to 32 bits and lets larger JSON integers through, so within32 is still
// needed: the number 3000000000 passes getInt and is refused here.
std::optional<int32_t> CJsonObject::int32At(const std::string& key) {
  const Value v = getInt(key);
  return v != nullptr ? within32(signed64(v->getJson())) : std::nullopt;
}

std::optional<std::vector<int32_t>> CJsonObject::int32ArrayAt(const std::string& key) {
  const Value v = getIntArray(key);
  if (v == nullptr) return std::nullopt;
  std::vector<int32_t> values;
  // One unfit element rejects the whole array. getIntArray returns [1, 2.5] as it is, and signed64
  // then refuses 2.5.
  for (const nlohmann::json& e : v->getJson()) {
    const std::optional<int32_t> n = within32(signed64(e));
    if (!n) return std::nullopt;
    values.push_back(*n);
  }
  return values;
}

std::optional<int64_t> CJsonObject::wholeNumberAt(const std::string& key) {
  const Value v = getLong(key);
  if (v == nullptr) return std::nullopt;
  const nlohmann::json& n = v->getJson();
  if (n.is_number_integer()) return signed64(n);
  const double d = n.get<double>();
  // The cast to int64_t is undefined outside its range. -2^63 itself fits, but 2^63 is one past
  // the maximum, hence < on one side and >= on the other. 1e3 gives 1000, 2.5 nothing.
  if (!std::isfinite(d) || d != std::trunc(d) || d < -0x1p63 || d >= 0x1p63) return std::nullopt;
  return static_cast<int64_t>(d);
}

void CJsonObject::removeKey(const std::string& key) {
  if (value_.is_object()) value_.erase(key);
}

CJsonObject::Value CJsonObject::answer(const std::string& key, const nlohmann::json& value) {
  return std::make_unique<CJsonValue>(value, key, this);
}

CJsonObject::Value CJsonObject::invalid(const std::string& key) {
  KREL_LOG(kError, "Invalid value type(%s).", key.c_str());
  return nullptr;
}

// Texts must match exactly, so "True" and the number 1 are logged as invalid.
CJsonObject::Value CJsonObject::getBool(const std::string& key) {
  if (!hasKey(key)) return nullptr;
  const nlohmann::json& m = value_[key];
  if (m.is_boolean()) return answer(key, m);
  if (m.is_string()) {
    const std::string& s = m.get_ref<const std::string&>();
    if (s == "true") return answer(key, true);
    if (s == "false") return answer(key, false);
  }
  return invalid(key);
}

CJsonObject::Value CJsonObject::getInt(const std::string& key) {
  if (!hasKey(key)) return nullptr;
  const nlohmann::json& m = value_[key];
  if (m.is_number_integer()) return answer(key, m);
  if (m.is_string()) {
    if (auto v = toInt32(m.get_ref<const std::string&>())) return answer(key, *v);
  }
  return invalid(key);
}

CJsonObject::Value CJsonObject::getUInt(const std::string& key) {
  if (!hasKey(key)) return nullptr;
  const nlohmann::json& m = value_[key];
  // nlohmann keeps signed and unsigned integers apart: -5 is refused here, and so is a 5 that
  // setInt stored in memory.
  if (m.is_number_unsigned()) return answer(key, m);
  if (m.is_string()) {
    if (auto v = toInt32(m.get_ref<const std::string&>()))
      return answer(key, static_cast<uint32_t>(*v));
  }
  return invalid(key);
}

CJsonObject::Value CJsonObject::getLong(const std::string& key) {
  if (!hasKey(key)) return nullptr;
  const nlohmann::json& m = value_[key];
  if (m.is_number()) return answer(key, m);
  if (m.is_string()) {
    if (auto v = toInt32(m.get_ref<const std::string&>())) return answer(key, int64_t{*v});
  }
  return invalid(key);
}

CJsonObject::Value CJsonObject::getUInt64(const std::string& key) {
  if (!hasKey(key)) return nullptr;
  const nlohmann::json& m = value_[key];
  if (m.is_number_unsigned()) return answer(key, m);
  if (m.is_string()) {
    if (auto v = toUInt64(m.get_ref<const std::string&>())) return answer(key, *v);
  }
  return invalid(key);
}

// Numbers keep double precision, but texts are read as float first: "0.1" gives about 0.100000001.
CJsonObject::Value CJsonObject::getDouble(const std::string& key) {
  if (!hasKey(key)) return nullptr;
  const nlohmann::json& m = value_[key];
  if (m.is_number()) return answer(key, m);
  if (m.is_string()) {
    if (auto v = toFloat(m.get_ref<const std::string&>())) return answer(key, double{*v});
  }
  return invalid(key);
}

CJsonObject::Value CJsonObject::getString(const std::string& key) {
  if (!hasKey(key)) return nullptr;
  const nlohmann::json& m = value_[key];
  return m.is_string() ? answer(key, m) : invalid(key);
}

CJsonObject::Value CJsonObject::getArray(const std::string& key) {
  if (!hasKey(key)) return nullptr;
  const nlohmann::json& m = value_[key];
  return m.is_array() ? answer(key, m) : invalid(key);
}

CJsonObject::Value CJsonObject::getObject(const std::string& key) {
  if (!hasKey(key)) return nullptr;
  const nlohmann::json& m = value_[key];
  return m.is_object() ? answer(key, m) : invalid(key);
}

CJsonObject::Value CJsonObject::getObjectArray(const std::string& key) { return getArray(key); }

// A successful answer is always an array: a lone "a" becomes ["a"]. One element that is not a text
// refuses the whole list; an empty array passes.
CJsonObject::Value CJsonObject::getStringList(const std::string& key) {
  if (!hasKey(key)) return nullptr;
  const nlohmann::json& m = value_[key];
  if (m.is_string()) return answer(key, nlohmann::json::array({m}));
  if (!m.is_array()) return invalid(key);
  for (const auto& e : m)
    if (!e.is_string()) return invalid(key);
  return answer(key, m);
}

// The first pass rejects anything but numbers and texts and notes whether a text occurs. Only if
// one does is element run, over the numbers as well, and one refusal by it fails the array.
// Through getIntArray, [1, "2"] becomes [1, 2], while [1.5, "2"] is invalid.
CJsonObject::Value CJsonObject::convertArray(
    const std::string& key, const std::function<std::optional<nlohmann::json>(const nlohmann::json&)>& element) {
  if (!hasKey(key)) return nullptr;
  const nlohmann::json& m = value_[key];
  if (!m.is_array()) return invalid(key);
  bool texts = false;
  for (const auto& e : m) {
    if (e.is_string()) texts = true;
    else if (!e.is_number()) return invalid(key);
  }
  // Numbers only: the array as it is, integers and floating numbers mixed.
  if (!texts) return answer(key, m);
  nlohmann::json converted = nlohmann::json::array();
  for (const auto& e : m) {
    auto v = element(e);
    if (!v) return invalid(key);
    converted.push_back(std::move(*v));
  }
  return answer(key, converted);
}

namespace {
// An element of an integer array holding texts, as T: a text as a decimal
// integer, an integer taken as T; a floating element is refused.
template <typename T>
std::optional<nlohmann::json> integerElement(const nlohmann::json& e) {
  if (e.is_string()) {
    if (auto v = toInt32(e.get_ref<const std::string&>())) return nlohmann::json(static_cast<T>(*v));
    return std::nullopt;
  }
  if (e.is_number_integer()) return nlohmann::json(static_cast<T>(e.get<int64_t>()));
  return std::nullopt;
}
}  // namespace

CJsonObject::Value CJsonObject::getIntArray(const std::string& key) {
  return convertArray(key, &integerElement<int32_t>);
}

CJsonObject::Value CJsonObject::getUIntArray(const std::string& key) {
  return convertArray(key, &integerElement<uint32_t>);
}

CJsonObject::Value CJsonObject::getFloatArray(const std::string& key) {
  return convertArray(key, [](const nlohmann::json& e) -> std::optional<nlohmann::json> {
    if (e.is_string()) {
      if (auto v = toFloat(e.get_ref<const std::string&>())) return nlohmann::json(double{*v});
      return std::nullopt;
    }
    // A float element is rounded to single precision like a text, so 0.1 and "0.1" become the same
    // number in a mixed array.
    if (e.is_number_float()) return nlohmann::json(double{static_cast<float>(e.get<double>())});
    return std::nullopt;
  });
}

// Overwrites an existing member. A value that is neither null nor an object makes operator[]
// throw. slot refers into value_ and stays valid through updateParent, which writes only to the
// values of ancestors.
template <typename T>
void CJsonObject::store(const std::string& key, T&& value) {
  nlohmann::json& slot = value_[key];  // a null value becomes an object first
  slot = std::forward<T>(value);
  updateParent(key, slot);
}

void CJsonObject::setBool(const std::string& key, bool value) { store(key, value); }
// Stored as a signed integer even when positive. A member meant for getUInt or getUInt64 must go
// in through setUInt or setUInt64 to be accepted before the text is parsed again.
void CJsonObject::setInt(const std::string& key, int32_t value) {
  store(key, nlohmann::json(static_cast<int64_t>(value)));
}
void CJsonObject::setUInt(const std::string& key, uint32_t value) {
  store(key, nlohmann::json(static_cast<uint64_t>(value)));
}
void CJsonObject::setUInt64(const std::string& key, uint64_t value) { store(key, nlohmann::json(value)); }
void CJsonObject::setIntArray(const std::string& key, const std::vector<int32_t>& values) {
  nlohmann::json array = nlohmann::json::array();
  for (int32_t v : values) array.push_back(static_cast<int64_t>(v));
  store(key, std::move(array));
}
void CJsonObject::setUIntArray(const std::string& key, const std::vector<uint32_t>& values) {
  nlohmann::json array = nlohmann::json::array();
  for (uint32_t v : values) array.push_back(static_cast<uint64_t>(v));
  store(key, std::move(array));
}
void CJsonObject::setString(const std::string& key, const std::string& value) { store(key, value); }
// A null pointer is stored as an empty text, since std::string must not be built from null.
void CJsonObject::setCString(const std::string& key, const char* value) {
  store(key, std::string(value != nullptr ? value : ""));
}
// Stores a text, not a JSON boolean; getBool reads both, booleanAt refuses this one.
void CJsonObject::setBoolString(const std::string& key, bool value) {
  store(key, std::string(value ? "true" : "false"));
}
void CJsonObject::setStringArray(const std::string& key, const std::vector<std::string>& values) {
  store(key, nlohmann::json(values));
}

namespace {
// Null and empty arrays also become {}, so a child that was never filled still yields an object
// and keeps its place in setObjectArray.
nlohmann::json copyOf(const CJsonObject& child) {
  const nlohmann::json& v = child.getValue();
  if (v.is_null() || (v.is_object() && v.empty()) || (v.is_array() && v.empty()))
    return nlohmann::json::object();
  return nlohmann::json::parse(child.toString());
}
}  // namespace

void CJsonObject::setObject(const std::string& key, const CJsonObject& child) {
  store(key, copyOf(child));
}

void CJsonObject::setObjectArray(const std::string& key, const std::vector<CJsonObject>& items) {
  nlohmann::json array = nlohmann::json::array();
  for (const CJsonObject& item : items) array.push_back(copyOf(item));
  store(key, std::move(array));
}

// Repeats a change in the parent's own value, then climbs until parent_ is null, so each ancestor
// must still be alive. With key_ "printers", index 2 and path "name", the pointer is
// /printers/2/name.
void CJsonObject::updateParent(const std::string& path, const nlohmann::json& value) {
  if (parent_ == nullptr) return;
  std::string full = "/" + key_ + "/";
  if (arrayIndex_ != kNoArrayIndex) full += std::to_string(arrayIndex_) + "/";
  full += path;
  // One level up, path already starts with a slash, so key_ "site" gives /site//printers/2/name,
  // which is reduced to /site/printers/2/name. A doubled slash would otherwise name a member with
  // an empty key.
  for (size_t hit = full.find("//"); hit != std::string::npos; hit = full.find("//", hit + 1))
    full.replace(hit, 2, "/");
  parent_->value_[nlohmann::json::json_pointer(full)] = value;
  parent_->updateParent(full, value);
}

}  // namespace orvane::sdk::rendering::json
