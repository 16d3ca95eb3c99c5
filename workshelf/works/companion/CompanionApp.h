#pragma once
// The maker's companion layout application, known only by its registry
// record: started on a printer, asked whether it is installed, and whether
// its editor is running. Every answer is a bare text.
#include <string>

#include "platform/registry/Registry.h"

namespace orvane::workshelf {

struct InstalledAppInfo {
  const char* name;  // the application id that commands use
  platform::registry::Root rootKey;
  const char* subKey;
  const char* valueName;  // holds the install path: the program file
};

inline constexpr const char* kEditorProgramName = "PlanoraEditor.exe";

// "Success", "NotFound" (not installed) or "Error" (unknown id, or the
// program could not be started).
std::string launchApplication(const std::string& appId, const std::string& printerName);
// "existApp" or "notExistApp".
std::string checkExistKwix();
// "1" while a process of the editor's program name runs, else "0".
std::string isEditorRunning();

}  // namespace orvane::workshelf
