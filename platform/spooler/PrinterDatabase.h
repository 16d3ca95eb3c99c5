#pragma once
// The embedded spooler's read side: the installed printers and their drivers,
// described in <spooler folder>/printers.json. The spooler folder is
// "spoolerFolder" of the layer's settings, else <Orvane folder>/spooler.
//   { "drivers": { "<driver name>": { "configFile": "drivers/x/DOVADAB.DLL",
//                                     "dataFile": "...", "driverPath": "...",
//                                     "dependentFiles": ["..."], ... } },
//     "printers": [ { "name": "...", "serverName": "", "shareName": "",
//                     "portName": "USB001", "driverName": "<driver name>" } ] }
// A relative file path of a driver lies below the spooler folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::spooler {

struct DriverRecord {
  std::string name;
  uint32_t version = 3;
  std::string environment = "Windows x64";
  std::string driverPath, dataFile, configFile, helpFile;
  std::vector<std::string> dependentFiles;
  std::string monitorName, defaultDataType = "RAW";
};

struct PrinterRecord {
  std::string name, serverName, shareName, portName, comment, location;
  DriverRecord driver;
};

std::string spoolerFolder();
// nullopt when the file is missing or not a printer file.
std::optional<std::vector<PrinterRecord>> loadPrinters();
// The same from a printer file's text, its relative paths below `folder`.
std::optional<std::vector<PrinterRecord>> parsePrinters(const std::string& json, const std::string& folder);
// Printer names are found without regard to ASCII case, as the spooler does.
std::optional<PrinterRecord> findPrinter(const std::string& name);

}  // namespace platform::spooler
