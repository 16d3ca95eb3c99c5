/*
 * Turns a value read from a JSON object into child objects that remember the key, parent and array
 * index they came from. A child is parsed first and bound afterwards, so parsing runs on an
 * unbound object.
 */
#include "printkit/base/JsonValue.h"

#include <stdexcept>

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkLogger.h"

namespace orvane::sdk::rendering::json {

namespace {
constexpr const char* kLogSource = "json/JsonValue.cpp";
}

CJsonValue::CJsonValue(const nlohmann::json& value, const std::string& key, CJsonObject* parent)
    : value_(value), key_(key), parent_(parent) {}

std::unique_ptr<CJsonObject> CJsonValue::toJsonObject() const {
  auto object = std::make_unique<CJsonObject>();
  // A text member is parsed as JSON of its own, so the text "{\"a\":1}" and the object {"a":1}
  // give equal children.
  if (value_.is_string()) {
    object->parse(value_.get<std::string>());
  } else if (value_.is_object()) {
    object->parse(value_.dump());
  } else {
    KREL_LOG(kError, "Invalid argument\tKey is \"%s\"", key_.c_str());
    object->parse("");  // fails: logs and throws as any text that is not JSON
  }
  object->key_ = key_;
  object->parent_ = parent_;
  object->arrayIndex_ = CJsonObject::kNoArrayIndex;
  return object;
}

std::vector<CJsonObject> CJsonValue::toJsonObjectArray() const {
  if (!value_.is_array()) throw std::invalid_argument("Invalid argument");
  std::vector<CJsonObject> items;
  items.reserve(value_.size());
  int32_t index = 0;
  for (const auto& element : value_) {
    CJsonObject item;
    item.parse(element.dump());
    item.key_ = key_;
    item.parent_ = parent_;
    // Siblings share key and parent and differ only by index: the third element gets 2.
    item.arrayIndex_ = index++;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace orvane::sdk::rendering::json
