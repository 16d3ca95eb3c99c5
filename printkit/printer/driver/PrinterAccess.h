#pragma once
// A registered printer's access to its driver: the opened printer, the
// driver's default device mode, and its papers related to the SDK's paper
// sizes, directly by DEVMODE paper number or by the paper's dimensions.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "printkit/printer/driver/DriverAccessCommon.h"
#include "printkit/printer/driver/DriverRecords.h"

namespace orvane::sdk::rendering::driver {

struct PaperSizeInfo {
  int32_t sdkSizeId;
  int32_t devModePaper;  // 0: found by its dimensions
  double width;          // 0.1 mm; 0 in rows with a paper number
  double height;
};

// Searched from the first row; the first match wins, so the order binds.
extern const std::vector<PaperSizeInfo> PaperSizeTable;

class CPrinterAccess {
 public:
  CPrinterAccess() = default;
  CPrinterAccess(const CPrinterAccess&) = delete;
  CPrinterAccess& operator=(const CPrinterAccess&) = delete;
  ~CPrinterAccess() = default;

  // False when a printer is open already.
  bool open(const std::string& printerName, const std::string& portName, const bool& useSpoolerDevMode);
  bool restoreDefaultDevMode();
  // A heap copy of dmSize + dmDriverExtra bytes; empty for null or without memory.
  static DevModeBlock copyDevMode(const w32::DEVMODEW* devMode);
  // The driver's papers: their DEVMODE numbers, or with toSdkIds the SDK size
  // ids they stand for (4 for a paper the table does not know).
  std::vector<int32_t> getSizeList(bool toSdkIds);
  // The DEVMODE paper number for an SDK size id; 9 (A4) when none matches.
  int32_t getDriverPaperSize(int32_t sdkSizeId);
  bool setPaperSizeSelectedItem(int32_t paperNumber);
  // Width and height in 1/100 mm.
  bool setUserPaperSize(uint32_t width, uint32_t height);
  void getPaperSizeMap(const std::vector<int32_t>& driverValues, std::vector<std::pair<int32_t, int32_t>>& out);

  bool isOpen() const { return printerData != nullptr; }
  // The printer's driver is bound through its device-mode interface.
  bool hasDriverBinding() const { return printerData && printerData->driverBinding != nullptr; }
  const PrinterData* getPrinterData() const { return printerData.get(); }
  // One item operation on the working device mode.
  int32_t deviceMode(int32_t function, int32_t item, void* buffer, int32_t size);
  // How many item operations went to the driver since the printer was opened.
  uint64_t driverCalls() const { return driverCalls_; }

  // The driver's lists in the working device mode's state; empty on failure.
  std::vector<int32_t> getMediaTypes();
  std::vector<int32_t> getSafetyMarginMedia();
  std::vector<int32_t> getBorderlessMedia();
  std::vector<int32_t> getDiscMedia();
  std::vector<int32_t> getColorModes();
  std::vector<int32_t> getDuplexModes();
  std::vector<int32_t> getBorderlessModes();
  std::vector<int32_t> getPrintQualities();
  std::vector<int32_t> getPaperSources();
  std::vector<int32_t> getInputBins();
  bool isItemAvailable(int32_t item);
  bool getItemDefault(int32_t item, int32_t& out);
  int32_t getDefaultPaperSource();
  bool setCopies(int32_t copies);
  bool setCancelSafetyMargin(int32_t mediaType);
  bool setPrinterSettings(const DriverSettings& settings);
  // From the driver's defaults (keepCurrent: the working device mode as it is).
  DevModeBlock getDevModeForSettings(const DriverSettings& settings, bool keepCurrent);
  bool isDiscMedia(const DriverSettings& settings);
  std::vector<int32_t> getInputBinList();
  std::vector<int32_t> getMediaTypeList();
  bool isBorderlessMedia(int32_t mediaType);

  // Resolution and printable areas of the working device mode.
  std::shared_ptr<PrintDpi> getCurrentSettingDpi(const DevModeBlock& devMode);
  bool getPrintAreaBorder(PrintArea& area);
  bool getPrintAreaBorderless(PrintArea& area);
  bool getPrintAreaDisc(PrintArea& area);
  bool getDiscOffset(const PrintArea& discArea, DriverCdrData& cdr);

  // Everything a driver-processed printer's capability is built from; the
  // working device mode is left in the state of the last step.
  bool getPrinterInfo(PrinterInfo& info);
  bool getCDRData(DriverCdrData& cdr);
  static bool isDriverCapabilityRestricted();

 private:
  template <typename T>
  std::vector<T> readCapability(w32::WORD which);
  std::vector<int32_t> readPapers();
  std::vector<w32::POINT> readPaperSizes();
  bool validateWorkingDevMode(const char* failureText);

  std::unique_ptr<PrinterData> printerData;
  DevModeBlock defaultDevMode;
  std::vector<std::pair<int32_t, int32_t>> paperSizeMap;
  uint64_t driverCalls_ = 0;

  std::vector<int32_t> readList(int32_t item);
  int32_t count(int32_t item);
  bool setItem(int32_t item, int32_t value);
  bool getItem(int32_t item, int32_t& value);
};

}  // namespace orvane::sdk::rendering::driver
