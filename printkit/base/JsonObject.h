#pragma once
// The SDK's JSON document: typed getters that accept numbers and booleans
// written as texts, typed setters, and children that stay bound to the object
// they were taken from, so a setter on a child also updates every ancestor.
// A child must not outlive any object above it.
#include <cstdint>
#include <functional>
#include <optional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "printkit/base/JsonValue.h"

namespace orvane::sdk::rendering::json {

class CJsonObject {
 public:
  static constexpr int32_t kNoArrayIndex = std::numeric_limits<int32_t>::max();
  using Value = std::unique_ptr<CJsonValue>;

  CJsonObject() { init(); }
  CJsonObject(const CJsonObject&) = default;
  CJsonObject& operator=(const CJsonObject&) = default;
  ~CJsonObject() = default;

  void init() {
    parent_ = nullptr;
    arrayIndex_ = kNoArrayIndex;
  }

  // Strict parse; on failure logs, throws CKrelException(1) and keeps the old value.
  void parse(const std::string& text);
  // The same for the SDK's own caches, which a damaged file may spoil: a
  // text that does not parse answers false, nothing logged or thrown.
  bool parseQuietly(const std::string& text);
  // Compact text; the fixed 2003 failure text when a string is not UTF-8.
  std::string toString() const;
  bool hasKey(const std::string& key) const;
  void getKeys(std::vector<std::string>& keys) const;
  // Removes a member of an object value (nothing when it is absent).
  void removeKey(const std::string& key);

  // The member exactly as a text or a boolean, nothing converted and nothing
  // logged: for members that may well be absent or of another kind.
  std::optional<std::string> textAt(const std::string& key) const;
  std::optional<bool> booleanAt(const std::string& key) const;
  // An integer number from `lowest` to `highest`: no text, no floating number.
  std::optional<int64_t> integerAt(const std::string& key, int64_t lowest = std::numeric_limits<int64_t>::min(),
                                   int64_t highest = std::numeric_limits<int64_t>::max()) const;
  // Whether the member is there and not null.
  bool holds(const std::string& key) const;
  bool isObject() const { return value_.is_object(); }
  // A copy of an object member, bound to nothing.
  std::optional<CJsonObject> objectAt(const std::string& key) const;
  // Copies of an array member's elements, bound to nothing; an element that
  // is no object answers every exact reader with nothing.
  std::optional<std::vector<CJsonObject>> elementsAt(const std::string& key) const;

  // What getInt takes, within 32 bits; logged as getInt logs.
  std::optional<int32_t> int32At(const std::string& key);
  // What getIntArray takes, every element an integer within 32 bits; logged
  // as getIntArray logs.
  std::optional<std::vector<int32_t>> int32ArrayAt(const std::string& key);
  // What getLong takes, when it is a whole number within 64 bits (1.0 is,
  // 1.5 and 1e300 are not); logged as getLong logs.
  std::optional<int64_t> wholeNumberAt(const std::string& key);

  Value getBool(const std::string& key);
  Value getInt(const std::string& key);
  Value getUInt(const std::string& key);
  Value getLong(const std::string& key);
  Value getUInt64(const std::string& key);
  Value getDouble(const std::string& key);
  Value getString(const std::string& key);
  Value getArray(const std::string& key);
  Value getObject(const std::string& key);
  Value getObjectArray(const std::string& key);
  Value getIntArray(const std::string& key);
  // Numbers only: the array as it is; with numeric texts: every element as an unsigned integer.
  Value getUIntArray(const std::string& key);
  Value getFloatArray(const std::string& key);
  // One text or an array of texts, answered as an array of texts.
  Value getStringList(const std::string& key);

  void setBool(const std::string& key, bool value);
  void setInt(const std::string& key, int32_t value);
  void setUInt(const std::string& key, uint32_t value);
  void setUInt64(const std::string& key, uint64_t value);
  void setIntArray(const std::string& key, const std::vector<int32_t>& values);
  void setUIntArray(const std::string& key, const std::vector<uint32_t>& values);
  void setString(const std::string& key, const std::string& value);
  void setCString(const std::string& key, const char* value);
  void setBoolString(const std::string& key, bool value);
  void setStringArray(const std::string& key, const std::vector<std::string>& values);
  void setObject(const std::string& key, const CJsonObject& child);
  void setObjectArray(const std::string& key, const std::vector<CJsonObject>& items);

  // Writes a value at `path` (relative to this object) into every ancestor.
  void updateParentBool(const std::string& path, bool value) { updateParent(path, value); }
  void updateParentInt(const std::string& path, int32_t value) { updateParent(path, value); }
  void updateParentUInt(const std::string& path, uint32_t value) { updateParent(path, value); }
  void updateParentInt64(const std::string& path, int64_t value) { updateParent(path, value); }
  void updateParentIntArray(const std::string& path, const std::vector<int32_t>& v) { updateParent(path, v); }
  void updateParentUIntArray(const std::string& path, const std::vector<uint32_t>& v) { updateParent(path, v); }
  void updateParentString(const std::string& path, const std::string& v) { updateParent(path, v); }
  void updateParentCString(const std::string& path, const char* v) { updateParent(path, v); }
  void updateParentStringArray(const std::string& path, const std::vector<std::string>& v) { updateParent(path, v); }
  void updateParentObject(const std::string& path, const nlohmann::json& v) { updateParent(path, v); }
  void updateParentObjectArray(const std::string& path, const nlohmann::json& v) { updateParent(path, v); }

  const nlohmann::json& getValue() const { return value_; }
  CJsonObject* getParent() const { return parent_; }
  const std::string& getKey() const { return key_; }
  int32_t getArrayIndex() const { return arrayIndex_; }

 private:
  friend class CJsonValue;
  void updateParent(const std::string& path, const nlohmann::json& value);
  template <typename T>
  void store(const std::string& key, T&& value);
  Value answer(const std::string& key, const nlohmann::json& value);
  Value invalid(const std::string& key);
  Value convertArray(const std::string& key,
                     const std::function<std::optional<nlohmann::json>(const nlohmann::json&)>& element);

  nlohmann::json value_;
  CJsonObject* parent_ = nullptr;
  std::string key_;
  int32_t arrayIndex_ = kNoArrayIndex;
};

}  // namespace orvane::sdk::rendering::json
