/*
 * Holds the parsed initialisation text behind a reader-writer lock. load swaps in a new store
 * under the exclusive lock, and the lookups search it under a shared one, using JsonNode's static
 * conversions on the constant value.
 */
#include "workshelf/base/InitSettings.h"

#include <mutex>

namespace orvane::workshelf {

InitSettings& InitSettings::getInstance() {
  static InitSettings instance;
  return instance;
}

void InitSettings::load(const std::string& text) {
  JsonNode node(text);
  // These start empty, so a key absent from a later text clears its field.
  std::string doc, base, version, name;
  JsonNode nativelog;
  {
    // Read from a copy: the getters add the keys they read.
    JsonNode reader = node;
    reader.getString(doc, "docPath");
    reader.getString(base, "appBasePath");
    reader.getString(version, "appVersion");
    reader.getString(name, "applicationName");
    reader.getObject(nativelog, "nativelog");
  }
  // Parsing is done by now, so readers wait only for the assignments.
  std::unique_lock lock(mutex_);
  settings_ = std::move(node);
  nativelog.getInt(level, "level");
  nativelog.getInt(channels, "channels");
  nativelog.getString(fileName, "fileName");
  docPath = doc;
  appBasePath = base;
  appVersion = version;
  applicationName = name;
}

// The caller must hold mutex_ for as long as it uses the returned pointer, since load replaces the
// JSON it points into.
const nlohmann::json* InitSettings::find(const char* key) const {
  const nlohmann::json& v = settings_.value();
  if (!key || !v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

std::string InitSettings::getString(const char* key) const {
  std::shared_lock lock(mutex_);
  std::string out;
  if (const nlohmann::json* m = find(key)) JsonNode::convertString(*m, out);
  return out;
}

int InitSettings::getInt(const char* key) const {
  std::shared_lock lock(mutex_);
  int out = 0;
  if (const nlohmann::json* m = find(key)) JsonNode::convertInt(*m, out);
  return out;
}

bool InitSettings::has(const char* key) const {
  std::shared_lock lock(mutex_);
  const nlohmann::json* m = find(key);
  // A JSON null counts as absent.
  return m && !m->is_null();
}

}  // namespace orvane::workshelf
