#pragma once
// A printer searcher: fills the printer manager's list of devices from what
// is installed. Devices already in the list stay; new ones are appended and
// belong to the list.
#include <cstdint>
#include <memory>
#include <vector>

#include "printkit/printer/device/PrinterDevice.h"

namespace orvane::sdk::rendering::search {

using DeviceList = std::vector<std::unique_ptr<printer::CPrinterDevice>>;

class ISearchPrinter {
 public:
  virtual ~ISearchPrinter() = default;
  // 0, or an SDK error code (2020, 2021).
  virtual int32_t startSearch(int32_t time, DeviceList& devices) = 0;
  virtual int32_t startSearchVirtualPrinter(int32_t time, DeviceList& devices) = 0;
  virtual bool stopSearch() = 0;
};

}  // namespace orvane::sdk::rendering::search
