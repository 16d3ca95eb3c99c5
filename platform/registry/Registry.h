#pragma once
// The registry, served by a JSON file: {"<root>\\<sub key>": {"<value name>": "text"}}.
// The file is named by "registryFile" in the layer's settings, else it is
// registry.json beside them. Keys and value names compare without ASCII case,
// as the registry compares them.
#include <optional>
#include <string>

namespace platform::registry {

std::optional<std::string> registryFilePath();
// rootKey is "HKEY_LOCAL_MACHINE" and the like.
// The text of a value; nullopt when the file, key or value is missing or the
// value is not a text.
std::optional<std::string> readString(const std::string& rootKey, const std::string& subKey,
                                      const std::string& valueName);

}  // namespace platform::registry
