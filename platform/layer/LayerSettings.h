#pragma once
// The platform layer's own settings file, <roaming application data>/Orvane/
// platform.json. It is read anew on every call, so a test can write it and
// the next call sees it. Every value has a default.
#include <optional>
#include <string>

namespace platform::layer {

// <roaming application data>/Orvane; nullopt without a home folder.
std::optional<std::string> orvaneFolder();
// The text value of a top-level key of platform.json; nullopt when the file,
// the key or a text value is missing.
std::optional<std::string> settingText(const std::string& key);
// settingText(key), else <Orvane folder>/<defaultName>; "" without a home folder.
std::string settingPath(const std::string& key, const std::string& defaultName);

}  // namespace platform::layer
