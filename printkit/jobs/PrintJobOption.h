#pragma once
// The options of one execution of a print job, read from the start request.
#include <cstdint>
#include <memory>
#include <string>

#include "printkit/base/JsonSerializable.h"

namespace orvane::sdk::rendering::jobs {

class CPrintJobOption : public json::IJsonSerializable {
 public:
  CPrintJobOption();
  // Parses the text and reads it; throws CKrelException(1) when it is not JSON.
  explicit CPrintJobOption(const std::string& text);
  // Reads an argument already parsed; the option keeps the object.
  explicit CPrintJobOption(std::shared_ptr<json::CJsonObject> parsed);
  // Copies share the JSON object.
  CPrintJobOption(const CPrintJobOption&) = default;
  CPrintJobOption& operator=(const CPrintJobOption&) = default;
  ~CPrintJobOption() override = default;

  std::string toJsonString() override;
  std::shared_ptr<json::CJsonObject> toJsonObject() override;
  // A key that is missing or of another type keeps its default.
  void parseJson() override;

  std::string jobName;
  std::string userName;
  std::string computerName;
  std::string jobDescription;
  std::string jkey;
  int32_t impressionNum = -1;
  bool startJob = true;
  bool endJob = true;
  std::shared_ptr<json::CJsonObject> m_JsonObject;
};

}  // namespace orvane::sdk::rendering::jobs
