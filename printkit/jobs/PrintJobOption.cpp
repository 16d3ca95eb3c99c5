/*
 * Holds a print's options twice, as plain fields and as the JSON object they came from; parseJson
 * copies object to fields, toJsonObject fields to object.
 */
#include "printkit/jobs/PrintJobOption.h"

#include "printkit/base/JsonObject.h"

namespace orvane::sdk::rendering::jobs {

using json::CJsonObject;

CPrintJobOption::CPrintJobOption() : m_JsonObject(std::make_shared<CJsonObject>()) {}

CPrintJobOption::CPrintJobOption(const std::string& text) : CPrintJobOption() {
  m_JsonObject->parse(text);
  parseJson();
}

// `parsed` must not be null: parseJson dereferences it at once.
CPrintJobOption::CPrintJobOption(std::shared_ptr<CJsonObject> parsed) : m_JsonObject(std::move(parsed)) {
  parseJson();
}

// Field changes appear here only once toJsonObject has written them back.
std::string CPrintJobOption::toJsonString() { return m_JsonObject->toString(); }

// Updates and returns the held object itself, so an option copied from this one sees the new JSON
// while its fields stay unchanged.
std::shared_ptr<CJsonObject> CPrintJobOption::toJsonObject() {
  m_JsonObject->setString("jobName", jobName);
  m_JsonObject->setString("userName", userName);
  m_JsonObject->setString("computerName", computerName);
  m_JsonObject->setString("jobDescription", jobDescription);
  m_JsonObject->setString("jkey", jkey);
  m_JsonObject->setInt("impressionNum", impressionNum);
  m_JsonObject->setBool("startJob", startJob);
  m_JsonObject->setBool("endJob", endJob);
  return m_JsonObject;
}

void CPrintJobOption::parseJson() {
  CJsonObject& o = *m_JsonObject;
  for (auto [key, field] : {std::pair{"jobName", &jobName}, {"userName", &userName},
                            {"computerName", &computerName}, {"jobDescription", &jobDescription},
                            {"jkey", &jkey}}) {
    if (auto v = o.getString(key)) *field = v->getJson().get<std::string>();
  }
  // Without these three keys a new option keeps -1, true and true: one part that both starts and
  // ends its job.
  if (auto v = o.getInt("impressionNum")) impressionNum = v->getJson().get<int32_t>();
  if (auto v = o.getBool("startJob")) startJob = v->getJson().get<bool>();
  if (auto v = o.getBool("endJob")) endJob = v->getJson().get<bool>();
}

}  // namespace orvane::sdk::rendering::jobs
