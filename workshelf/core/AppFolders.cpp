/*
 * Builds the data root and the temporary folders from the platform's known folders. Without such a
 * folder the answer is "", which callers must check before appending a name. Asking for the data
 * root creates nothing, whereas the temporary folders are made on request.
 */
#include "workshelf/core/AppFolders.h"

#include "platform/folders/KnownFolders.h"
#include "workshelf/core/FileUtil.h"
#include "workshelf/core/InitSettings.h"

namespace orvane::workshelf {

std::string getDataRootDirectory() {
  const auto roaming = platform::folders::roamingAppData();
  if (!roaming) return "";
  return FileUtil::joinPath(FileUtil::joinPath(*roaming, "Orvane"),
                            InitSettings::getInstance().getString("applicationName"));
}

std::string getTempDirectory() {
  const auto temp = platform::folders::localTemp();
  if (!temp) return "";
  const std::string folder = FileUtil::joinPath(*temp, "pova");
  FileUtil::createDirectory(folder);  // answered all the same; its user then fails
  return folder;
}

std::string getSplitPngDirectory() {
  const std::string temp = getTempDirectory();
  // Without this check the join would start from an empty root.
  if (temp.empty()) return "";
  const std::string folder = FileUtil::joinPath(FileUtil::joinPath(temp, "decodedImages"), "splitPNG");
  FileUtil::createDirectory(folder);
  return folder;
}

}  // namespace orvane::workshelf
