#pragma once
#include <memory>
#include <string>

namespace orvane::sdk::rendering::json {

class CJsonObject;

// A record that turns itself into JSON and back.
class IJsonSerializable {
 public:
  virtual ~IJsonSerializable() = default;
  virtual std::string toJsonString() = 0;
  virtual std::shared_ptr<CJsonObject> toJsonObject() = 0;
  virtual void parseJson() = 0;
};

}  // namespace orvane::sdk::rendering::json
