#pragma once
// The data manager's JSON value. A node read out of a larger document keeps a
// link to the node it came from, so a change made on the child is also written
// into every ancestor. The link is weak: a parent that was destroyed ends the
// write-back there, and a parent that was moved (a vector growing) stays linked.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::workshelf {

class JsonNode {
 public:
  static constexpr int32_t kNoIndex = 2147483647;

  JsonNode();
  explicit JsonNode(const std::string& text);
  JsonNode(const JsonNode& other);
  JsonNode(JsonNode&& other) noexcept;
  JsonNode& operator=(const JsonNode& other);
  JsonNode& operator=(JsonNode&& other) noexcept;
  ~JsonNode();

  // Strict JSON. On success the node holds the result and becomes a root (its
  // key stays); on failure nothing changes.
  void parse(const std::string& text);
  void detach();

  // Getters leave `out` unchanged on any mismatch. Like the library's
  // operator[], they add a missing key with null to this node.
  void getBool(bool& out, const std::string& key);
  void getInt(int& out, const std::string& key);
  void getInt64(int64_t& out, const std::string& key);
  void getString(std::string& out, const std::string& key);
  void getStringList(std::vector<std::string>& out, const std::string& key);
  void getObject(JsonNode& out, const std::string& key);
  void getObjectArray(std::vector<JsonNode>& out, const std::string& key);
  // Member names in key order. Throws the library's invalid_iterator (207) for
  // a value that is neither null, an object nor an empty array.
  void getKeys(std::vector<std::string>& out) const;

  // Never adds the key.
  bool has(const std::string& key) const;
  bool isBool(const std::string& key);
  bool isNumber(const std::string& key);
  bool isString(const std::string& key);

  // Setters store under the key (a null node becomes an object; any other
  // non-object throws the library's type_error 305) and write into the ancestors.
  void setBool(const std::string& key, bool value);
  void setInt(const std::string& key, int value);
  void setInt64(const std::string& key, int64_t value);
  void setIntArray(const std::string& key, const std::vector<int>& value);
  void setString(const std::string& key, const std::string& value);
  void setCString(const std::string& key, const char* value);
  void setStringArray(const std::string& key, const std::vector<std::string>& value);
  void setObject(const std::string& key, const JsonNode& child);
  void setObjectArray(const std::string& key, const std::vector<JsonNode>& children);

  // The write-back step alone, for code that changed value() itself.
  void propagateBool(const std::string& key, bool value);
  void propagateInt(const std::string& key, int value);
  void propagateInt64(const std::string& key, int64_t value);
  void propagateIntArray(const std::string& key, const std::vector<int>& value);
  void propagateString(const std::string& key, const std::string& value);
  void propagateCString(const std::string& key, const char* value);
  void propagateStringArray(const std::string& key, const std::vector<std::string>& value);
  void propagateObject(const std::string& key, const JsonNode& child);
  void propagateObjectArray(const std::string& key, const std::vector<JsonNode>& children);

  // Replaces `out` with the compact text; a value that cannot be written (a
  // string that is not UTF-8) gives kUnwritableText instead.
  void toString(std::string& out) const;
  std::string toString() const;
  static const char* const kUnwritableText;

  const std::string& key() const;
  int32_t index() const;
  bool hasParent() const;
  nlohmann::json& value();
  const nlohmann::json& value() const;

  // The getters' conversion rules on a member value; false when `out` is unchanged.
  static bool convertBool(const nlohmann::json& member, bool& out);
  static bool convertInt(const nlohmann::json& member, int& out);
  static bool convertInt64(const nlohmann::json& member, int64_t& out);
  static bool convertString(const nlohmann::json& member, std::string& out);

 private:
  struct Cell;
  nlohmann::json* member(const std::string& key);
  void propagate(const std::string& key, const nlohmann::json& newValue);
  static nlohmann::json storedForm(const JsonNode& child);

  std::shared_ptr<Cell> cell_;
};

}  // namespace orvane::workshelf
