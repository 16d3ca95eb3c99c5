/*
 * Hands the companion application commands to free functions and returns their text unchanged.
 */
#include "workshelf/base/JsonNode.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/works/companion/CompanionApp.h"

namespace orvane::workshelf {

std::string PovaDesktop::launchApplication(const std::string& params) {
  logArg(__LINE__, "launchApplication", params);
  JsonNode node(params);
  std::string appId, printerName;
  node.getString(appId, "appId");
  node.getString(printerName, "printerName");
  // The leading :: is needed: inside the class, the plain name would find this member function
  // instead of the free one.
  return ::orvane::workshelf::launchApplication(appId, printerName);
}

std::string PovaDesktop::checkProcessingPrint(const std::string&) { return isEditorRunning(); }

std::string PovaDesktop::checkExistKwix(const std::string&) { return ::orvane::workshelf::checkExistKwix(); }

}  // namespace orvane::workshelf
