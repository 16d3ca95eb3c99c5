/*
 * Looks up text values in a JSON file that stands in for the registry. readString loads the file
 * anew on each call and leaves the search to readStringFrom, which matches first the full key path
 * and then the value name.
 */
#include "platform/registry/Registry.h"

#include <nlohmann/json.hpp>

#include "platform/fs/RegularFile.h"
#include "platform/settings/LayerSettings.h"
#include "platform/text/BoundedJson.h"
#include "platform/text/Names.h"

namespace platform::registry {
namespace {


// Walks the members one by one because the object's own lookup is case-sensitive. If two names
// differ only in case, the first in iteration order wins.
const nlohmann::json* findNoCase(const nlohmann::json& object, const std::string& name) {
  if (!object.is_object()) return nullptr;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (text::equalsIgnoringAsciiCase(it.key(), name)) return &it.value();
  return nullptr;
}

}  // namespace

const char* rootName(Root root) {
  switch (root) {
    case Root::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case Root::CurrentUser: return "HKEY_CURRENT_USER";
    case Root::LocalMachine: return "HKEY_LOCAL_MACHINE";
    default: return "HKEY_USERS";
  }
}

// Compares exactly, unlike the key lookup: "hkey_users" gives nullopt.
std::optional<Root> rootFromName(const std::string& name) {
  for (Root r : {Root::ClassesRoot, Root::CurrentUser, Root::LocalMachine, Root::Users})
    if (name == rootName(r)) return r;
  return std::nullopt;
}

std::string registryFile() { return settings::settingPath("registryFile", "registry.json"); }

std::optional<std::string> readStringFrom(const std::string& registryJson, Root root, const std::string& subKey,
                                          const std::string& valueName) {
  const nlohmann::json doc = text::parseJson(registryJson);
  // Keys are flat, not nested: LocalMachine with "SOFTWARE\Orvane" is sought as the single member
  // "HKEY_LOCAL_MACHINE\SOFTWARE\Orvane".
  const nlohmann::json* key = findNoCase(doc, std::string(rootName(root)) + "\\" + subKey);
  const nlohmann::json* value = key ? findNoCase(*key, valueName) : nullptr;
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> readString(Root root, const std::string& subKey, const std::string& valueName) {
  const std::string file = registryFile();
  // The path is empty when no setting names the file and there is no home folder.
  if (file.empty()) return std::nullopt;
  std::string text;
  if (!fs::readRegularFile(file, text)) return std::nullopt;
  return readStringFrom(text, root, subKey, valueName);
}

}  // namespace platform::registry
