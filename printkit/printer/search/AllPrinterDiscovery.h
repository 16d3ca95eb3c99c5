#pragma once
// The search of the local spooler for the maker's printers and for the
// companion layout application's virtual printer. It runs on the caller's
// thread, keeps no state, and writes nothing.
#include <string>
#include <vector>

#include "printkit/printer/search/SearchPrinter.h"

namespace orvane::sdk::rendering::search {

// One printer as the spooler reports it.
struct DiscoveredPrinter {
  std::string printerName;
  std::string driverName;
  std::string portName;
  bool offline = false;
  bool isDefault = false;
};

class CAllPrinterDiscovery : public ISearchPrinter {
 public:
  ~CAllPrinterDiscovery() override = default;

  // Refreshes the devices the spooler still lists, appends the printers it
  // lists anew, and marks the devices it no longer lists as not listed.
  int32_t startSearch(int32_t time, DeviceList& devices) override;
  // Appends the virtual printer when it is installed, nothing otherwise.
  int32_t startSearchVirtualPrinter(int32_t time, DeviceList& devices) override;
  // A search has ended when its start returns: there is nothing to stop.
  bool stopSearch() override { return false; }

  // The maker's printers of the spooler, in its order. A printer whose driver
  // cannot be read is left out and logged. Throws CKrelException when the
  // spooler cannot be enumerated.
  virtual void enumPrinters(std::vector<DiscoveredPrinter>& records);
  // The first installed virtual printer into `record`; false when none is.
  virtual bool enumVirtualPrinters(DiscoveredPrinter& record);

  // 1 for USB and the maker's network ports, 2 for WSD ports, else 0.
  static int32_t getConnectType(const std::string& portName);
  static bool isLargeFormatPrinter(const std::string& printerName, const std::string& driverName);
  static bool isLargeFormatModel(const std::string& driverName);
  static void getPersonality(const std::string& printerName, std::vector<std::string>& personalities);
};

}  // namespace orvane::sdk::rendering::search
