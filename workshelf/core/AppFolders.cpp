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

}  // namespace orvane::workshelf
