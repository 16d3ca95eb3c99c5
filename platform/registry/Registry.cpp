#include "platform/registry/Registry.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/settings/LayerSettings.h"

namespace platform::registry {
namespace {

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Separators of a key written either way count alike.
std::string normalKey(std::string key) {
  std::replace(key.begin(), key.end(), '/', '\\');
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

const nlohmann::json* member(const nlohmann::json& object, const std::string& name) {
  if (!object.is_object()) return nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (sameName(normalKey(it.key()), name)) return &it.value();
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> registryFilePath() {
  if (auto named = platform::settings::layerSettingText("registryFile"); named && !named->empty())
    return named;
  auto settings = platform::settings::layerSettingsPath();
  if (!settings) return std::nullopt;
  return settings->substr(0, settings->rfind('/') + 1) + "registry.json";
}

std::optional<std::string> readString(const std::string& rootKey, const std::string& subKey,
                                      const std::string& valueName) {
  auto path = registryFilePath();
  if (!path) return std::nullopt;
  const nlohmann::json doc = platform::settings::readJsonFile(*path);
  const nlohmann::json* key = member(doc, normalKey(rootKey + "\\" + subKey));
  if (!key) return std::nullopt;
  // Value names are not paths: compared as they are, without case.
  if (!key->is_object()) return std::nullopt;
  for (auto it = key->begin(); it != key->end(); ++it) {
    if (sameName(it.key(), valueName) && it.value().is_string()) return it.value().get<std::string>();
  }
  return std::nullopt;
}

}  // namespace platform::registry
