/*
 * Looks up text settings in platform.json below the roaming data folder, and gives settingPath a
 * default file name in that folder to fall back on.
 */
#include "platform/layer/LayerSettings.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/folders/KnownFolders.h"

namespace platform::layer {

std::optional<std::string> orvaneFolder() {
  const auto roaming = folders::roamingAppData();
  if (!roaming) return std::nullopt;
  return *roaming + "/Orvane";
}

std::optional<std::string> settingText(const std::string& key) {
  const auto folder = orvaneFolder();
  if (!folder) return std::nullopt;
  std::ifstream in(*folder + "/platform.json", std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
  // ends as nullopt.
  const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string settingPath(const std::string& key, const std::string& defaultName) {
  // An empty text in the file counts as set and is returned as it is.
  if (auto path = settingText(key)) return *path;
  const auto folder = orvaneFolder();
  return folder ? *folder + "/" + defaultName : "";
}

}  // namespace platform::layer
