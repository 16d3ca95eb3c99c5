/*
 * Reads members of the layer's JSON settings file and supplies defaults where they are missing.
 * The typed getters all go through layerSetting, which finds, reads and parses the file on each
 * call, so nothing is cached and several lookups may see different contents.
 */
#include "platform/settings/LayerSettings.h"

#include <algorithm>

#include "platform/folders/KnownFolders.h"
#include "platform/fs/RegularFile.h"
#include "platform/text/BoundedJson.h"

namespace platform::settings {

std::optional<std::string> orvaneFolder() {
  auto roaming = platform::folders::roamingAppData();
  if (!roaming) return std::nullopt;
  return *roaming + "/Orvane";
}

std::optional<std::string> layerSettingsPath() {
  auto folder = orvaneFolder();
  if (!folder) return std::nullopt;
  return *folder + "/platform.json";
}

std::string settingPath(const std::string& key, const std::string& defaultName) {
  // A text that is present but empty is returned as it is; only a missing or non-text member leads
  // to the default.
  if (auto path = layerSettingText(key)) return *path;
  const auto folder = orvaneFolder();
  return folder ? *folder + "/" + defaultName : "";
}

uint64_t layerSettingMs(const std::string& key, uint64_t fallback, uint64_t longest) {
  // Negative numbers, fractions and texts give the fallback, as does 0. With `longest` 3000, a
  // setting of 5000 becomes 3000; the fallback itself is not limited.
  if (auto v = layerSetting(key); v && v->is_number_unsigned() && *v > 0) return std::min(v->get<uint64_t>(), longest);
  return fallback;
}

std::string openerProgram() {
  auto chosen = layerSettingText("opener");
  return chosen && !chosen->empty() ? *chosen : "xdg-open";
}

nlohmann::json readJsonFile(const std::string& path) {
  std::string text;
  if (!fs::readRegularFile(path, text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return text::parseJson(text);
}

std::optional<nlohmann::json> layerSetting(const std::string& key) {
  auto path = layerSettingsPath();
  if (!path) return std::nullopt;
  const nlohmann::json doc = readJsonFile(*path);
  // This also catches the discarded value that readJsonFile returns for an unreadable file.
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find(key);
  if (it == doc.end()) return std::nullopt;
  return *it;
}

std::optional<std::string> layerSettingText(const std::string& key) {
  auto v = layerSetting(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace platform::settings
