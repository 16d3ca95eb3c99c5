/*
 * Builds socket paths from port and printer names as text alone, without looking whether a socket
 * exists there.
 */
#include "platform/spooler/PrinterPort.h"

#include "platform/settings/LayerSettings.h"
#include "platform/spooler/PrinterDatabase.h"

namespace platform::spooler {

std::string portFolder() {
  if (auto folder = settings::layerSettingText("portFolder")) return *folder;
  return spoolerFolder() + "/ports";
}

std::string portSocketPath(const std::string& portName) {
  // The explicit length of 2 keeps the NUL in the searched set; without it the string would end
  // after the slash.
  if (portName.empty() || portName == "." || portName == ".." ||
      portName.find_first_of(std::string("/\0", 2)) != std::string::npos)
    return "";
  return portFolder() + "/" + portName;
}

std::string printerSocketPath(const std::string& printerName) {
  const auto printer = findTestBedPrinter(printerName);
  return printer ? portSocketPath(printer->portName) : "";
}

}  // namespace platform::spooler
