/*
 * Turns the "monitors" setting into a list of monitors. enumerateMonitors takes the value from the
 * layer's settings and monitorsFromSettings from a JSON text; both hand it to monitorsFrom, which
 * alone decides between the default, a failure and a list.
 */
#include "platform/display/Monitors.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "platform/settings/LayerSettings.h"
#include "platform/text/BoundedJson.h"

namespace platform::display {
namespace {

std::vector<Monitor> defaultMonitors() { return {Monitor{true, 0, 0, 1920, 1080}}; }

bool readCoordinate(const nlohmann::json& entry, const char* key, int32_t& out) {
  const auto it = entry.find(key);
  // A number written as 1920.0 is a floating-point value in JSON and is refused.
  if (it == entry.end() || !it->is_number_integer()) return false;
  const int64_t v = it->get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

std::optional<std::vector<Monitor>> monitorsFromSettings(const std::string& settingsJson) {
  const nlohmann::json doc = text::parseJson(settingsJson);
  // A text that does not parse counts as an absent setting and gives the default monitor, not a
  // failure.
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("monitors")) return monitorsFrom(std::nullopt);
  return monitorsFrom(doc["monitors"]);
}

std::optional<std::vector<Monitor>> monitorsFrom(const std::optional<nlohmann::json>& setting) {
  if (!setting) return defaultMonitors();
  if (!setting->is_array()) return std::nullopt;
  std::vector<Monitor> monitors;
  for (const nlohmann::json& entry : *setting) {
    Monitor m;
    // An unreadable entry is still added, so the count and order follow the setting; an empty
    // array gives no monitors.
    m.infoOk = entry.is_object() && readCoordinate(entry, "left", m.left) && readCoordinate(entry, "top", m.top) &&
               readCoordinate(entry, "right", m.right) && readCoordinate(entry, "bottom", m.bottom);
    monitors.push_back(m);
  }
  return monitors;
}

std::optional<std::vector<Monitor>> enumerateMonitors() { return monitorsFrom(settings::layerSetting("monitors")); }

}  // namespace platform::display
