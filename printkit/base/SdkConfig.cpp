/*
 * Reads typed values from the one configuration document in the process state. Top-level getters
 * go through read; section getters go through readSection, which first turns the named section
 * into a child object. The caller's output doubles as the default, because nothing is assigned
 * when a getter answers null.
 */
#include "printkit/base/SdkConfig.h"

#include "printkit/base/KrelException.h"
#include "printkit/state/SdkState.h"

namespace orvane::sdk::rendering {

namespace {

// The document of the latest initialisation, a part of the SDK's state.
struct ConfigDocument {
  json::CJsonObject document;
};

using Getter = json::CJsonObject::Value (json::CJsonObject::*)(const std::string&);

// The getter checks and converts the kind; read only unpacks its answer, so T must be able to hold
// what that getter yields.
template <typename T>
void read(json::CJsonObject& object, Getter getter, const std::string& key, T& out) {
  if (auto value = (object.*getter)(key)) out = value->getJson().template get<T>();
}

template <typename T>
void readSection(const char* section, Getter getter, const std::string& key, T& out) {
  auto value = CSdkConfig::getInstance().getObject(section);
  if (!value) return;
  try {
    // The section is parsed anew on each read, so the child is a snapshot that lives only for this
    // call.
    auto child = value->toJsonObject();
    read(*child, getter, key, out);
  } catch (const util::CKrelException&) {
    // An object member always converts; nothing to report beyond the parser's log.
  }
}

}  // namespace

json::CJsonObject& CSdkConfig::getInstance() { return state::SdkState::process().part<ConfigDocument>().document; }

void CSdkConfig::getString(const std::string& key, std::string& out) {
  read(getInstance(), &json::CJsonObject::getString, key, out);
}
void CSdkConfig::getInt(const std::string& key, int32_t& out) {
  // Seeded with the caller's value, so a missing key casts the same number back: a default of 5
  // stays 5.
  int64_t value = out;
  read(getInstance(), &json::CJsonObject::getInt, key, value);
  out = static_cast<int32_t>(value);
}
void CSdkConfig::getUInt64(const std::string& key, uint64_t& out) {
  read(getInstance(), &json::CJsonObject::getUInt64, key, out);
}
void CSdkConfig::getLoggerString(const std::string& key, std::string& out) {
  readSection("krelLogger", &json::CJsonObject::getString, key, out);
}
void CSdkConfig::getLoggerInt(const std::string& key, int32_t& out) {
  int64_t value = out;
  readSection("krelLogger", &json::CJsonObject::getInt, key, value);
  out = static_cast<int32_t>(value);
}
void CSdkConfig::getRenderingSectionString(const std::string& key, std::string& out) {
  // The section's key in the document is "imagepress"; the cancel flag's name is read from here.
  readSection("imagepress", &json::CJsonObject::getString, key, out);
}
void CSdkConfig::getCreateImageInt(const std::string& key, int32_t& out) {
  int64_t value = out;
  readSection("createImage", &json::CJsonObject::getInt, key, value);
  out = static_cast<int32_t>(value);
}
void CSdkConfig::getCreateImageUInt(const std::string& key, uint64_t& out) {
  readSection("createImage", &json::CJsonObject::getUInt, key, out);
}
void CSdkConfig::getCreateImageUInt64(const std::string& key, uint64_t& out) {
  readSection("createImage", &json::CJsonObject::getUInt64, key, out);
}

}  // namespace orvane::sdk::rendering
