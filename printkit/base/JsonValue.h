#pragma once
// A value read from a CJsonObject: a copy of the member (or of its converted
// form), with the key and the object it was read from.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvane::sdk::rendering::json {

class CJsonObject;

class CJsonValue {
 public:
  CJsonValue(const nlohmann::json& value, const std::string& key, CJsonObject* parent);

  nlohmann::json getJson() const { return value_; }
  const std::string& getKey() const { return key_; }
  // A child bound to the parent: setters on it write through to every ancestor.
  std::unique_ptr<CJsonObject> toJsonObject() const;
  // One bound child per element; throws std::invalid_argument for a non-array.
  std::vector<CJsonObject> toJsonObjectArray() const;

 private:
  nlohmann::json value_;
  std::string key_;
  CJsonObject* parent_;
};

}  // namespace orvane::sdk::rendering::json
