#pragma once
// The registry, as a JSON file of keys and values. The file is named by
// "registryFile" in the layer's settings (default <Orvane folder>/registry.json)
// and maps each full key path to its values:
//   { "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Planora Editor":
//       { "InstallAppPath": "/opt/planora/PlanoraEditor.exe" } }
// Key paths and value names are found without regard to ASCII case, as the
// registry does. There is one view: the 64-bit view flag changes nothing.
#include <optional>
#include <string>

namespace platform::registry {

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users };

// "HKEY_LOCAL_MACHINE" and the like.
const char* rootName(Root root);
// The root of "HKEY_LOCAL_MACHINE" and the like; nullopt for any other text.
std::optional<Root> rootFromName(const std::string& name);
std::string registryFile();
// The text value; nullopt when the file, the key or the value is missing, or
// the value is not a text.
std::optional<std::string> readString(Root root, const std::string& subKey, const std::string& valueName);
// The same from a registry text, for tests.
std::optional<std::string> readStringFrom(const std::string& registryJson, Root root, const std::string& subKey,
                                          const std::string& valueName);

}  // namespace platform::registry
