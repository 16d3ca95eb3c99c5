/*
 * Forwards the store namespace's questions about folders, preferences and locale to the
 * application-wide helpers and keeps no state of its own. The reading paths go through one local
 * helper that only joins text, while the other id-taking functions hand the id straight to the
 * folder helpers.
 */
#include "workshelf/works/store/StoreFolders.h"

#include "workshelf/base/AppFolders.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/base/Preferences.h"

namespace orvane::workshelf::store {
namespace {

// A root that is "" and an id that is not a single name both end in "", so a caller needs one test
// for either failure.
std::string below(const std::string& root, const std::string& id) {
  return root.empty() || !isSingleName(id) ? "" : FileUtil::joinPath(root, id);
}

}  // namespace

std::string resourceDirectory() { return getResourceDirectory(); }
std::string presetTemplateDirectory() { return getPresetTemplateDirectory(); }
std::string templateDataDirectory() { return getTemplateDataDirectory(); }
std::string templateDirectory(const std::string& themeId) { return getTemplateDirectoryPath(themeId); }
std::string templatePath(const std::string& themeId) { return below(getTemplateDataDirectory(), themeId); }
std::string workDataDirectory() { return getWorkDataDirectory(); }
std::string workDirectory(const std::string& workId) { return getWorkDirectoryPath(workId); }
std::string workPath(const std::string& workId) { return below(getWorkDataDirectory(), workId); }
std::string workSubDirectory(const std::string& workId, const char* name) {
  // The work folder is resolved first, so a refused id returns here and no folder is made from the
  // bare name.
  const std::string work = getWorkDirectoryPath(workId);
  return work.empty() ? "" : FileUtil::createDirectory(FileUtil::joinPath(work, name));
}

// The full qualification is needed: an unqualified call would find this function first and recurse
// without end.
std::string getPreference(const std::string& key) { return orvane::workshelf::getPreference(key); }
bool setPreference(const std::string& key, const std::string& value) {
  return orvane::workshelf::setPreference(key, value);
}

std::string localeLanguage() { return PovaLocale::getInstance().texts().language; }
std::string localeName() { return PovaLocale::getInstance().texts().locale; }
std::string localeLang() { return PovaLocale::getInstance().texts().LANG; }

}  // namespace orvane::workshelf::store
