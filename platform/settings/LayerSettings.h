#pragma once
// The platform layer's own settings: platform.json in the Orvane folder of the
// roaming application-data folder. Read anew on every call, so a test can
// write the file and see it take effect at once.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform::settings {

// A JSON file of the layer's own (settings, registry); a discarded value when
// the file is missing or not JSON.
nlohmann::json readJsonFile(const std::string& path);
// <roaming application data>/Orvane/platform.json; nullopt without a home.
std::optional<std::string> layerSettingsPath();
// The member `key` of the file's object; nullopt when the file, the object or
// the member is missing or the file is not JSON.
std::optional<nlohmann::json> layerSetting(const std::string& key);
// A text member; nullopt when it is absent or not a text.
std::optional<std::string> layerSettingText(const std::string& key);
// A bound in milliseconds: the member `key` when it is a whole number above
// 0 (taken as `longest` beyond it), else `fallback`.
uint64_t layerSettingMs(const std::string& key, uint64_t fallback, uint64_t longest);
// <roaming application data>/Orvane; nullopt without a home folder.
std::optional<std::string> orvaneFolder();
// The text member `key`, else <Orvane folder>/<defaultName>; "" without a home folder.
std::string settingPath(const std::string& key, const std::string& defaultName);
// The program that opens documents and addresses for the user: the text member
// "opener" (a program name looked up on the search path, or an absolute path),
// else "xdg-open".
std::string openerProgram();

}  // namespace platform::settings
