// The locale and preference commands. The preference commands run under
// the preference mutex, taken by the dispatcher.
#include <vector>

#include "workshelf/base/ErrorText.h"
#include "workshelf/base/JsonNode.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/base/Preferences.h"
#include "workshelf/commands/PovaDesktop.h"

namespace orvane::workshelf {

std::string PovaDesktop::getLocale(const std::string& params) {
  logArg(__LINE__, "getLocale", params);
  return getLocaleText();
}

std::string PovaDesktop::setPreferences(const std::string& params) {
  logArg(__LINE__, "setPreferences", params);
  JsonNode node(params);
  std::string key, value;
  node.getString(key, "key");
  node.getString(value, "value");
  // A text that is not JSON, or names no key, names no preference: storing
  // it under "" would answer success for nothing the caller meant.
  if (key.empty()) return kUnexpectedExceptionText;
  // A preference that was not stored must not be answered as stored.
  if (!setPreference(key, value)) return kUnexpectedExceptionText;
  return "{}";
}

// A bare text, not JSON.
std::string PovaDesktop::getPreferences(const std::string& params) {
  logArg(__LINE__, "getPreferences", params);
  JsonNode node(params);
  std::string key;
  node.getString(key, "key");
  return getPreference(key);
}

std::string PovaDesktop::getMultPreferences(const std::string& params) {
  logArg(__LINE__, "getMultPreferences", params);
  JsonNode node(params);
  std::vector<std::string> keys;
  node.getStringList(keys, "keys");
  JsonNode answer;
  for (const std::string& key : keys) answer.setString(key, getPreference(key));
  return answer.toString();
}

}  // namespace orvane::workshelf
