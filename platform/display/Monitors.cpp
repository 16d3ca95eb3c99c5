#include "platform/display/Monitors.h"

#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/folders/KnownFolders.h"

namespace platform::display {
namespace {

std::vector<Monitor> defaultMonitors() { return {Monitor{true, 0, 0, 1920, 1080}}; }

bool readCoordinate(const nlohmann::json& entry, const char* key, int32_t& out) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return false;
  const int64_t v = it->get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

std::optional<std::vector<Monitor>> monitorsFromSettings(const std::string& settingsJson) {
  const nlohmann::json doc = nlohmann::json::parse(settingsJson, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("monitors")) return defaultMonitors();
  const nlohmann::json& list = doc["monitors"];
  if (!list.is_array()) return std::nullopt;
  std::vector<Monitor> monitors;
  for (const nlohmann::json& entry : list) {
    Monitor m;
    m.infoOk = entry.is_object() && readCoordinate(entry, "left", m.left) && readCoordinate(entry, "top", m.top) &&
               readCoordinate(entry, "right", m.right) && readCoordinate(entry, "bottom", m.bottom);
    monitors.push_back(m);
  }
  return monitors;
}

std::optional<std::vector<Monitor>> enumerateMonitors() {
  const auto roaming = folders::roamingAppData();
  if (!roaming) return defaultMonitors();
  std::ifstream in(*roaming + "/Orvane/platform.json", std::ios::binary);
  if (!in) return defaultMonitors();
  std::stringstream text;
  text << in.rdbuf();
  return monitorsFromSettings(text.str());
}

}  // namespace platform::display
