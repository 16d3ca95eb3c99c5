/*
 * Builds the paths of the data manager from three roots: the installation folder, the roaming data
 * folder and the local temporary folder. Every failure travels as an empty string: a root that
 * cannot be had gives "", and the helpers pass that on instead of joining a name to it. Nothing is
 * cached, so a changed setting takes effect on the next call. The registry reader at the end
 * stands apart and fills a buffer of the caller.
 */
#include "workshelf/base/AppFolders.h"

#include <cstring>

#include "platform/dynlib/Library.h"
#include "platform/folders/KnownFolders.h"
#include "platform/registry/Registry.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/InitSettings.h"

namespace orvane::workshelf {
namespace {

constexpr size_t kRegistryBuffer = 260;

// The folder, made when missing; "" when its parent could not be had. A
// folder that cannot be made is answered all the same: its user then fails.
std::string created(const std::string& parent, const std::string& name) {
  // This check lets calls be nested without tests in between: one empty parent makes the whole
  // chain empty and creates nothing.
  if (parent.empty()) return "";
  const std::string path = FileUtil::joinPath(parent, name);
  FileUtil::createDirectory(path);
  return path;
}

// The path of one id below a root; "" for no root or an id that is not a single name.
std::string below(const std::string& root, const std::string& id) {
  return root.empty() || !isSingleName(id) ? "" : FileUtil::joinPath(root, id);
}

// Creates the work's own folder on the way, so for id "w1" and "pictures" both WorkData/w1 and
// WorkData/w1/pictures are made.
std::string workFolder(const std::string& workId, const char* name) {
  const std::string work = getWorkDirectoryPath(workId);
  return work.empty() ? "" : created(work, name);
}

}  // namespace

bool isApplicationName(const std::string& name) { return name.empty() || isSingleName(name); }

std::string getAppBasePath() {
  std::string base = InitSettings::getInstance().getString("appBasePath");
  // The function's own address serves as a marker for the module that contains this code, which
  // need not be the running program.
  if (base.empty()) base = platform::dynlib::folderOfAddress(reinterpret_cast<const void*>(&getAppBasePath));
  return base;
}

std::string getResourceDirectory() {
  const std::string base = getAppBasePath();
  return base.empty() ? "" : FileUtil::joinPath(base, "addons/orvane-povadt/res/");
}

std::string getPresetTemplateDirectory() {
  const std::string res = getResourceDirectory();
  // Plain concatenation is enough here because the resource path already ends with "/".
  return res.empty() ? "" : res + "templates_preset/";
}

std::string getDataRootDirectory() {
  const auto roaming = platform::folders::roamingAppData();
  if (!roaming) return "";
  const std::string name = InitSettings::getInstance().getString("applicationName");
  // Checked before joining: "Demo" gives Orvane/Demo below the roaming folder, while "../x" gives
  // "" and so empties every folder derived from this root.
  if (!isApplicationName(name)) return "";
  return FileUtil::joinPath(FileUtil::joinPath(*roaming, "Orvane"), name);
}

// The data root is only named, not made, so these three rely on createDirectory to make the
// missing parents too.
std::string getPreferencesDirectory() { return created(getDataRootDirectory(), "Preferences"); }
std::string getTemplateDataDirectory() { return created(getDataRootDirectory(), "TemplateData"); }
std::string getWorkDataDirectory() { return created(getDataRootDirectory(), "WorkData"); }

std::string getTemplateDirectoryPath(const std::string& themeId) {
  // The id is tested first, so a bad one returns before even TemplateData is created.
  return isSingleName(themeId) ? created(getTemplateDataDirectory(), themeId) : "";
}

std::string getWorkDirectoryPath(const std::string& workId) {
  return isSingleName(workId) ? created(getWorkDataDirectory(), workId) : "";
}

std::string getTemplatePath(const std::string& themeId) { return below(getTemplateDataDirectory(), themeId); }
std::string getWorkPath(const std::string& workId) { return below(getWorkDataDirectory(), workId); }

std::string getWorkPicturesDirectory(const std::string& workId) { return workFolder(workId, "pictures"); }
std::string getWorkTemplatesDirectory(const std::string& workId) { return workFolder(workId, "templates"); }
std::string getWorkThumbnailsDirectory(const std::string& workId) { return workFolder(workId, "thumbnails"); }

std::string getTempDirectory() {
  const auto temp = platform::folders::localTemp();
  return temp ? created(*temp, "pova") : "";
}

std::string getDownloadDirectory() { return created(getTempDirectory(), "download"); }
std::string getCloudIconsDirectory() { return created(getTempDirectory(), "cloudicons"); }
std::string getCloudDataDirectory() { return created(getTempDirectory(), "CloudData"); }
// Two nested steps give pova/decodedImages/splitPNG, each level made in turn.
std::string getSplitPngDirectory() { return created(created(getTempDirectory(), "decodedImages"), "splitPNG"); }

void getRegistryString(const char* rootKey, const char* subKey, const char* valueName, char* out) {
  if (!out) return;
  // Clears the full 260 bytes up front, so the caller's buffer must be at least that large. Every
  // early return below then leaves an empty string, and the copy needs no terminator of its own.
  std::memset(out, 0, kRegistryBuffer);
  if (!rootKey || !subKey || !valueName) return;
  const auto root = platform::registry::rootFromName(rootKey);
  if (!root) return;
  const auto value = platform::registry::readString(*root, subKey, valueName);
  // Room for the final zero is counted in: 259 characters fit, 260 are refused whole instead of
  // being cut short.
  if (!value || value->size() + 1 > kRegistryBuffer) return;
  std::memcpy(out, value->data(), value->size());
}

}  // namespace orvane::workshelf
