/*
 * Reads printerName from the command's JSON text and returns the status monitor's answer
 * unchanged.
 */
#include "workshelf/core/JsonNode.h"
#include "workshelf/core/PovaDesktop.h"
#include "workshelf/core/StatusMonitor.h"

namespace orvane::workshelf {

std::string PovaDesktop::startStatusMonitor(const std::string& params) {
  logArg(__LINE__, "startStatusMonitor", params);
  JsonNode node(params);
  std::string printerName;
  node.getString(printerName, "printerName");
  // Qualified, since the bare name would find this member function again.
  return ::orvane::workshelf::startStatusMonitor(printerName);
}

}  // namespace orvane::workshelf
