/*
 * Keeps text preferences in one JSON file, read afresh on each call with nothing cached between
 * calls. Both single-value functions go through their list versions, which hold the file lock from
 * finding the path to the last use of the file. A write reads the whole object, changes the given
 * keys and writes everything back, so other members survive.
 */
#include "workshelf/base/Preferences.h"

#include <filesystem>
#include <mutex>

#include "workshelf/base/AppFolders.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/JsonNode.h"
#include "workshelf/base/NativeLogger.h"

namespace orvane::workshelf {
namespace {

// Beside the preference commands' mutex: the works store and the preset
// import read and write the file without it.
std::mutex& fileMutex() {
  // A function-local static is built on first use, so it is ready even for a call made during
  // static initialization.
  static std::mutex m;
  return m;
}

std::string preferenceFile() {
  const std::string folder = getPreferencesDirectory();
  return folder.empty() ? "" : FileUtil::joinPath(folder, "preference.json");
}

// Something else in the file's place is neither read nor replaced.
bool isRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool setPreferences(const std::vector<std::pair<std::string, std::string>>& values) {
  std::lock_guard lock(fileMutex());
  const std::string path = preferenceFile();
  if (path.empty()) return false;
  JsonNode node;
  if (FileUtil::exists(path) && !isRegularFile(path)) return false;
  if (FileUtil::exists(path)) {
    const std::string text = FileUtil::readTextFile(path);
    node.parse(text);
    // A failed parse leaves the fresh node null, which looks the same as a file holding the JSON
    // value null; comparing the text tells the two apart.
    if (node.value().is_null() && text != "null") {
      // A damaged file is replaced, but not lost.
      std::error_code ec;
      std::filesystem::copy_file(path, path + ".bad", std::filesystem::copy_options::overwrite_existing, ec);
      WS_LOG("Preferences.cpp", 4, "setPreference : %s is not JSON; kept as %s.bad", path.c_str(), path.c_str());
    }
  }
  // A JSON array or number makes setString throw here, before the write, so the file keeps its
  // content.
  for (const auto& [key, value] : values) node.setString(key, value);
  return FileUtil::writeTextFile(path, node.toString());
}

bool setPreference(const std::string& key, const std::string& value) { return setPreferences({{key, value}}); }

std::vector<std::string> getPreferences(const std::vector<std::string>& keys) {
  // Sized up front so that every return has one entry per key; getPreference relies on this when
  // it takes element 0.
  std::vector<std::string> out(keys.size());
  std::lock_guard lock(fileMutex());
  const std::string path = preferenceFile();
  if (path.empty() || !isRegularFile(path)) return out;
  JsonNode node(FileUtil::readTextFile(path));
  if (node.value().is_object())
    for (size_t i = 0; i < keys.size(); ++i) node.getString(out[i], keys[i]);
  return out;
}

std::string getPreference(const std::string& key) { return getPreferences({key})[0]; }

}  // namespace orvane::workshelf
