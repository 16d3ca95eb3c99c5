/*
 * Answers three questions from the script side with bare texts: start the companion application on
 * a printer, tell whether it is installed, and tell whether its editor runs. The first two share
 * one path, from an id through the fixed table to a registry value that holds the program path.
 * The running check skips the registry and looks at process names alone, so its answer does not
 * depend on the installation record.
 */
#include "workshelf/works/companion/CompanionApp.h"

#include <optional>
#include <vector>

#include "platform/process/ProcessLauncher.h"
#include "platform/process/ProcessList.h"
#include "workshelf/base/NativeLogger.h"

namespace orvane::workshelf {
namespace {

const InstalledAppInfo kInstalledApps[] = {
    {"Kwix_Studio", platform::registry::Root::LocalMachine, "SOFTWARE\\Orvane\\Planora Editor", "InstallAppPath"},
};

// Returns a pointer into the static table, which stays valid for the whole run, or null for an id
// that matches no entry exactly.
const InstalledAppInfo* findApp(const std::string& appId) {
  for (const InstalledAppInfo& app : kInstalledApps)
    if (appId == app.name) return &app;
  return nullptr;
}

// The registry reader's rule: a value that does not fit 259 characters counts
// as missing.
std::string installPath(const InstalledAppInfo& app) {
  const std::optional<std::string> value = platform::registry::readString(app.rootKey, app.subKey, app.valueName);
  if (!value || value->size() > 259) return "";
  // Text after an embedded NUL is dropped; without one, find gives npos and the whole value is
  // kept.
  return value->substr(0, value->find('\0'));
}

}  // namespace

std::string launchApplication(const std::string& appId, const std::string& printerName) {
  const InstalledAppInfo* app = findApp(appId);
  if (!app) {
    WS_LOG("Workshelf.cpp", 5, "error to get registry key.\n");
    return "Error";
  }
  const std::string path = installPath(*app);
  if (path.empty()) {
    WS_LOG("Workshelf.cpp", 5, "error to get registry value.\n");
    return "NotFound";
  }
  // The printer name is one argument of the vector, whatever it holds.
  platform::process::StartRequest request;
  request.program = path;
  // The first argument repeats the program path, as argv[0] conventionally does.
  request.args = {path, "/A", "/M", "POSTER", "/D", printerName, "/F", "POVE", "/N", "1"};
  request.showState = platform::process::kShowNormal;
  std::string error;
  if (!platform::process::launcher().start(request, error)) {
    WS_LOG("Workshelf.cpp", 5, "failed to start %s: %s", path.c_str(), error.c_str());
    return "Error";
  }
  return "Success";
}

std::string checkExistKwix() {
  // The lookup result is dereferenced unchecked, so the table must keep its "Kwix_Studio" entry.
  if (!installPath(*findApp("Kwix_Studio")).empty()) return "existApp";
  WS_LOG("Workshelf.cpp", 5, "app not yet install app.\n");
  return "notExistApp";
}

std::string isEditorRunning() {
  const auto processes = platform::process::snapshot();
  // A failed snapshot gives the same answer as an editor that is not running.
  if (!processes) return "0";
  for (const platform::process::ProcessEntry& p : *processes)
    if (p.exeName == kEditorProgramName) return "1";
  return "0";
}

}  // namespace orvane::workshelf
