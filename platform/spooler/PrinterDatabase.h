#pragma once
// The embedded spooler's read side: the installed printers and their drivers,
// described in <spooler folder>/printers.json. The spooler folder is
// "spoolerFolder" of the layer's settings, else <Orvane folder>/spooler.
//   { "drivers": { "<driver name>": { "configFile": "drivers/x/DOVADAB.DLL",
//                                     "dataFile": "...", "driverPath": "...",
//                                     "dependentFiles": ["..."], ... } },
//     "printers": [ { "name": "...", "serverName": "", "shareName": "",
//                     "portName": "USB001", "driverName": "<driver name>",
//                     "attributes": 1024, "status": 128, "default": true } ] }
// A driver may also give "manufacturer", "version" and "model", the data file
// of the stand-in driver that answers for it (DriverModel.h). A relative file
// path of a driver lies below the spooler folder.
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
  std::string manufacturer;
  std::string modelFile;  // the stand-in driver's model, "" for none
  // The driver's version number: four 16-bit parts, the first the highest
  // ("driverVersion": "10.3.0.0" in the printers' file), 0 when not given.
  uint64_t driverVersion = 0;
};

struct PrinterRecord {
  std::string name, serverName, shareName, portName, comment, location;
  std::string driverName;  // as the printer names it, also when it is not described
  uint32_t attributes = 0;  // PRINTER_ATTRIBUTE_* bits beyond local, network and shared
  uint32_t status = 0;      // PRINTER_STATUS_* bits
  bool isDefault = false;
  DriverRecord driver;      // an empty name when the driver is not described
  // A destination of CUPS (SpoolerChoice.h): its queue name ("" for the
  // stand-in's printers), its device, and whether the queue is raw (its
  // backend takes printer-command bytes as they are).
  std::string queue, deviceUri;
  bool rawQueue = false;
};

std::string spoolerFolder();
// The printers of the spooler in use (SpoolerChoice.h). For the stand-in:
// nullopt when the file is missing or not a printer file; for CUPS, when the
// server does not answer.
std::optional<std::vector<PrinterRecord>> loadPrinters();
// The same from a printer file's text, its relative paths below `folder`.
std::optional<std::vector<PrinterRecord>> parsePrinters(const std::string& json, const std::string& folder);
// Printer names are found without regard to ASCII case, as the spooler does;
// a CUPS queue also by its queue name.
std::optional<PrinterRecord> findPrinter(const std::string& name);
// The printer marked "default" (the first such), nullopt when there is none.
std::optional<PrinterRecord> defaultPrinter();
// The same of the stand-in spooler whichever spooler is in use (its
// printers' ports are the test bed's own). Apart from the three above, in
// a file of their own, so that what links only these needs no libcups.
std::optional<std::vector<PrinterRecord>> loadTestBedPrinters();
std::optional<PrinterRecord> findTestBedPrinter(const std::string& name);
std::optional<PrinterRecord> defaultTestBedPrinter();

}  // namespace platform::spooler
