/*
 * Takes the printer's name out of the JSON text and starts the status monitor for it.
 */
#include "workshelf/base/JsonNode.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/works/monitor/StatusMonitor.h"

namespace orvane::workshelf {

std::string PovaDesktop::startStatusMonitor(const std::string& params) {
  logArg(__LINE__, "startStatusMonitor", params);
  JsonNode node(params);
  std::string printerName;
  node.getString(printerName, "printerName");
  // Qualified in full, because the bare name would call this member again.
  return ::orvane::workshelf::startStatusMonitor(printerName);
}

}  // namespace orvane::workshelf
