#include "workshelf/works/store/StoreFolders.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/dynlib/Library.h"
#include "platform/locale/PosixLocale.h"
#include "workshelf/core/AppFolders.h"
#include "workshelf/core/CommandMutexes.h"
#include "workshelf/core/FileUtil.h"
#include "workshelf/core/InitSettings.h"
#include "workshelf/works/PathRules.h"

namespace orvane::workshelf::store {
namespace {

std::string installationFolder() {
  std::string base = InitSettings::getInstance().appBasePath;
  if (!base.empty()) return base;
  static const int anchor = 0;
  return platform::dynlib::folderOfAddress(&anchor);
}

// A folder below the data root, created; "" when there is no data root.
std::string dataFolder(const std::string& relative) {
  const std::string root = getDataRootDirectory();
  if (root.empty()) return "";
  return FileUtil::createDirectory(FileUtil::joinPath(root, relative));
}

std::string child(const std::string& parent, const std::string& id) {
  if (parent.empty() || !isSingleName(id)) return "";
  return FileUtil::createDirectory(FileUtil::joinPath(parent, id));
}

std::string preferenceFile() {
  const std::string folder = dataFolder("Preferences");
  return folder.empty() ? "" : FileUtil::joinPath(folder, "preference.json");
}

}  // namespace

std::string resourceDirectory() {
  const std::string base = installationFolder();
  return base.empty() ? "" : FileUtil::joinPath(base, "addons/orvane-povadt/res");
}
std::string presetTemplateDirectory() {
  const std::string res = resourceDirectory();
  return res.empty() ? "" : FileUtil::joinPath(res, "templates_preset");
}
std::string templateDataDirectory() { return dataFolder("TemplateData"); }
std::string templateDirectory(const std::string& themeId) { return child(templateDataDirectory(), themeId); }
std::string workDataDirectory() { return dataFolder("WorkData"); }
std::string workDirectory(const std::string& workId) { return child(workDataDirectory(), workId); }
std::string workSubDirectory(const std::string& workId, const char* name) {
  return child(workDirectory(workId), name);
}

std::string getPreference(const std::string& key) {
  std::lock_guard lock(preferenceMutex());
  auto doc = nlohmann::json::parse(FileUtil::readTextFile(preferenceFile()), nullptr, false);
  if (!doc.is_object() || !doc.contains(key) || !doc[key].is_string()) return "";
  return doc[key].get<std::string>();
}

bool setPreference(const std::string& key, const std::string& value) {
  std::lock_guard lock(preferenceMutex());
  const std::string file = preferenceFile();
  if (file.empty()) return false;
  auto doc = nlohmann::json::parse(FileUtil::readTextFile(file), nullptr, false);
  if (!doc.is_object()) doc = nlohmann::json::object();
  doc[key] = value;
  return FileUtil::writeTextFile(file, doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string localeLanguage() {
  auto parts = platform::locale::splitLocale(platform::locale::localeFor("LC_MESSAGES"));
  return parts.language.empty() ? "en" : parts.language;
}
std::string localeName() {
  auto parts = platform::locale::splitLocale(platform::locale::localeFor("LC_MESSAGES"));
  if (parts.language.empty() || parts.country.empty()) return "en_US";
  return parts.language + "_" + parts.country;
}
std::string localeLang() {
  std::string lang = localeLanguage();
  if (lang == "ja") return "JP";
  for (char& c : lang) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return lang;
}

}  // namespace orvane::workshelf::store
