#pragma once
// The user's preferences: text values by key in <data root>/Preferences/preference.json,
// one compact JSON object with its members sorted by name. Every access to
// the file goes through one lock, so overlapping read-modify-write cycles
// cannot drop each other's change.
#include <string>
#include <utility>
#include <vector>

namespace orvane::workshelf {

// Sets key to the text value (read, change, replace the whole file). A file
// that is not JSON is kept beside as "preference.json.bad" before it is
// replaced. Throws the JSON library's type_error for a file holding JSON that
// is not an object, leaving it as it is. False when the file could not be
// written (or there is no data root).
bool setPreference(const std::string& key, const std::string& value);
// Sets every (key, value) pair in one replacement of the file, so that values
// that belong together are never found apart. Errors as setPreference.
bool setPreferences(const std::vector<std::pair<std::string, std::string>>& values);
// The value of key as text (a number as its decimal text); "" when the file
// or the key is missing, or the value is neither text nor number.
std::string getPreference(const std::string& key);
// The values of `keys` as getPreference answers them, from one reading of the file.
std::vector<std::string> getPreferences(const std::vector<std::string>& keys);

}  // namespace orvane::workshelf
