#pragma once
// The records that the driver items, the printable areas and the printer
// information exchange: the driver settings of one job, a resolution, a
// printable area, the data for printing on a disc, and what the driver
// offers in which state.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane::sdk::rendering::driver {

// One complete set of driver settings: driver values and DEVMODE paper numbers.
// Colour mode and duplex may be left to the driver's own state.
inline constexpr int32_t kDriverSettingNotSet = -1;

struct DriverSettings {
  int32_t paperSize = 0;  // 256 selects the user-defined size
  int32_t mediaType = 0;
  int32_t borderless = 0;
  int32_t grayscale = kDriverSettingNotSet;
  int32_t duplex = kDriverSettingNotSet;  // 0 one-sided, 2 long edge, 3 short edge
  int32_t printQuality = 0;
  int32_t paperSource = 0;
  int32_t reserved[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  int32_t customWidth = 0;  // 1/100 mm
  int32_t customHeight = 0;
  int32_t copies = 1;
};

struct PrintDpi {
  int32_t x = -1;
  int32_t y = -1;
};

struct PrintArea {
  int32_t paperSize = 0;
  int32_t marginTop = 0;
  int32_t marginLeft = 0;
  int32_t marginRight = 0;
  int32_t marginBottom = 0;
  int32_t height = 0;
  int32_t width = 0;
};

struct DriverCdrData {
  int32_t orgPaper = 0;
  int32_t paper = 0;
  int32_t xCenter = 0;
  int32_t yCenter = 0;
  int32_t xPrintOffset = 0;
  int32_t yPrintOffset = 0;
};

// The choices the driver offers in one state: per paper (kind 0), per media
// type (kind 1), per media type with colour and borderless state (kind 2).
struct AvailabilityRecord {
  int32_t kind = 0;
  int32_t paperSize = 0;
  int32_t mediaType = 0;
  int32_t colorMode = 0;
  int32_t borderless = 0;
  std::vector<int32_t> values;
};

struct PrinterInfo {
  std::vector<int32_t> sizeList;
  std::vector<int32_t> mediaList;
  std::vector<int32_t> safetyMarginMediaList;
  std::vector<int32_t> colorModeList;
  std::vector<int32_t> duplexList;
  std::vector<int32_t> borderlessList;
  std::vector<int32_t> printQualityList;
  std::vector<int32_t> inputBinList;
  std::vector<std::unique_ptr<PrintArea>> borderAreas;
  std::vector<std::unique_ptr<PrintArea>> borderlessAreas;
  std::vector<std::unique_ptr<PrintArea>> duplexAreas;
  std::vector<AvailabilityRecord> borderlessAvailability;
  std::vector<AvailabilityRecord> duplexAvailability;
  std::vector<AvailabilityRecord> inputBinAvailability;
  std::vector<AvailabilityRecord> colorModeAvailability;
  std::vector<AvailabilityRecord> printQualityAvailability;
  int32_t currentPaperSize = 0;
  int32_t defaultMedia = -1;
  int32_t defaultBorderless = -1;
  int32_t defaultGrayscale = -1;
  int32_t defaultDuplex = 0;
  int32_t defaultPrintQuality = -1;
  int32_t defaultPaperSource = -1;
  DriverCdrData cdrData;
};

// Whether a driver's list holds a value.
inline bool holds(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace orvane::sdk::rendering::driver
