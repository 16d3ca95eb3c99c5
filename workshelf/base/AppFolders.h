#pragma once
// The folders of the data manager, each built anew from its roots on every
// call: the installation folder, the data root in the roaming
// application-data folder and the temporary folder of local application data.
// A folder that cannot be had (no home folder, an id that is not a single
// name) is answered "" and nothing is created, so nothing is ever written
// under "/" or outside its root.
#include <string>

#include "platform/text/Names.h"

namespace orvane::workshelf {

// Ids, the application name and log file names: not empty, not "." or "..",
// and no "/", "\", ":" or zero byte.
using platform::text::isSingleName;
// The setting "applicationName" names the data root: absent, or a single name.
bool isApplicationName(const std::string& name);

// The setting "appBasePath"; when it is not given, the folder of this library.
std::string getAppBasePath();
// <installation>/addons/orvane-povadt/res/ (ends with "/"); not created.
std::string getResourceDirectory();
// <resource folder>templates_preset/; not created.
std::string getPresetTemplateDirectory();

// <roaming application data>/Orvane/<applicationName>; "" when the user has no
// home folder, so that nothing is ever written under "/", and "" for an
// applicationName that is given but not a single name, which would move the
// root out of Orvane. An absent one leaves the Orvane folder. Not created.
std::string getDataRootDirectory();
// The sub-folders below are created with every missing parent.
std::string getPreferencesDirectory();
std::string getTemplateDataDirectory();
std::string getTemplateDirectoryPath(const std::string& themeId);
std::string getWorkDataDirectory();
std::string getWorkDirectoryPath(const std::string& workId);
std::string getWorkPicturesDirectory(const std::string& workId);
std::string getWorkTemplatesDirectory(const std::string& workId);
std::string getWorkThumbnailsDirectory(const std::string& workId);
// A template's and a work's folder for reading: the path below the (created)
// root, never created itself, so asking after an unknown id leaves no trace.
std::string getTemplatePath(const std::string& themeId);
std::string getWorkPath(const std::string& workId);

// <local application data>/Temp/pova and its sub-folders, created.
std::string getTempDirectory();
std::string getDownloadDirectory();
std::string getCloudIconsDirectory();
std::string getCloudDataDirectory();
std::string getSplitPngDirectory();

// The text of a registry value into `out` (260 bytes, zero-terminated); all
// zeros when the key or value is missing or the text does not fit.
void getRegistryString(const char* rootKey, const char* subKey, const char* valueName, char* out);

}  // namespace orvane::workshelf
