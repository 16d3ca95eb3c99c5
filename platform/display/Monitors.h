#pragma once
// The display monitors, as EnumDisplayMonitors and GetMonitorInfo would give
// them. Read from "monitors" of the layer's settings file
// (<roaming application data>/Orvane/platform.json):
//   "monitors": [ { "left": 0, "top": 0, "right": 1920, "bottom": 1080 }, ... ]
// Without the file or the key there is one 1920x1080 monitor. A "monitors"
// that is not an array is an enumeration that failed; an entry without four
// integers is a monitor whose information cannot be read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::display {

struct Monitor {
  bool infoOk = true;  // false: its information cannot be read
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// nullopt when the enumeration fails.
std::optional<std::vector<Monitor>> enumerateMonitors();
// The answer for the "monitors" setting (nullopt: the setting is absent).
std::optional<std::vector<Monitor>> monitorsFrom(const std::optional<nlohmann::json>& setting);
// The same from a whole settings text, for tests.
std::optional<std::vector<Monitor>> monitorsFromSettings(const std::string& settingsJson);

}  // namespace platform::display
