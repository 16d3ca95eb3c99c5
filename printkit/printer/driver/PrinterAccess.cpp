/*
 * Holds one opened printer with its working device mode, and reads or changes that mode by two
 * routes: the spooler's capability and validation calls, and the driver's own item operations. A
 * successful open comes first; it also empties the default device mode and the paper map, which
 * are then filled on first use and kept. Paper lookups go through a fixed table that ties SDK size
 * ids to DEVMODE paper numbers or to dimensions, and fall back to A4.
 */
#include "printkit/printer/driver/PrinterAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "printkit/base/SdkLogger.h"
#include "printkit/host/Win32APIWrapper.h"

namespace orvane::sdk::rendering::driver {

namespace {

constexpr const char* kLogSource = "driver/PrinterAccess.cpp";

using wrapper::CWin32APIWrapper;

constexpr int32_t kFallbackSizeId = 4;  // A4
constexpr int32_t kFallbackPaper = w32::DMPAPER_A4;

// A table row matches a driver paper by dimensions within half of the
// driver's unit (0.1 mm), so rows with a fraction of a millimetre are found.
bool sameSize(const PaperSizeInfo& row, const w32::POINT& p) {
  // Rows with a DEVMODE number carry zero dimensions and are ruled out first. For id 20, 1047.7
  // wide, a reported 1048 is 0.3 away and matches, while 1047 is 0.7 away and does not.
  return row.devModePaper == 0 && std::fabs(row.width - p.x) <= 0.5 && std::fabs(row.height - p.y) <= 0.5;
}

}  // namespace

// A row identifies its paper by DEVMODE number or, where that is 0, by width and height in tenths
// of a millimetre. Ids 10 and 15 have the same width and differ by 2 in height, so the matching
// tolerance has to stay below that gap.
const std::vector<PaperSizeInfo> PaperSizeTable = {
    {1, w32::DMPAPER_LETTER, 0, 0},  {2, w32::DMPAPER_LEGAL, 0, 0},  {3, w32::DMPAPER_A5, 0, 0},
    {4, w32::DMPAPER_A4, 0, 0},      {5, w32::DMPAPER_A3, 0, 0},     {6, 0, 3290, 4830},
    {7, w32::DMPAPER_B5, 0, 0},      {8, w32::DMPAPER_B4, 0, 0},     {9, 0, 1016, 1524},
    {10, 0, 1270, 1778},             {11, 0, 2032, 2540},            {12, 0, 2540, 3048},
    {13, 0, 3556, 4318},             {14, 0, 890, 1270},             {15, 0, 1270, 1780},
    {16, w32::DMPAPER_JAPANESE_POSTCARD, 0, 0},                      {20, 0, 1047.7, 2413},
    {21, 0, 1100, 2200},             {17, 0, 540, 860},              {18, 0, 550, 910},
    {19, 0, 1016, 1806.2},           {47, 0, 4318, 5588},            {22, 0, 1842, 2667},
    {23, 0, 1050, 1480},             {24, 0, 2159, 3175},            {25, 0, 2160, 3550},
    {26, 0, 2160, 3410},             {27, 0, 2159, 3302},            {28, 0, 0, 0},
    {29, 0, 1270, 1270},             {30, 0, 1200, 1200},            {34, w32::DMPAPER_A2, 0, 0},
    {49, w32::DMPAPER_TABLOID, 0, 0}, {78, 0, 1778, 2540},           {80, 0, 3048, 3048},
    {79, 0, 1016, 1016},             {82, 0, 890, 890},
};

bool CPrinterAccess::open(const std::string& printerName, const std::string& portName,
                          const bool& useSpoolerDevMode) {
  if (printerData) return false;
  auto data = std::make_unique<PrinterData>();
  if (!DriverAccessCommon::updatePrinterData(printerName, portName, data.get(), useSpoolerDevMode)) return false;
  // Stored only after the printer data is complete, so a failed open leaves the object closed and
  // open can be tried again.
  printerData = std::move(data);
  defaultDevMode = DevModeBlock();
  paperSizeMap.clear();
  return true;
}

bool CPrinterAccess::restoreDefaultDevMode() {
  if (!printerData || !printerData->devMode) return false;
  if (!defaultDevMode) defaultDevMode = DriverAccessCommon::getDefaultDevMode(printerData.get());
  if (!defaultDevMode) return false;
  const w32::DEVMODEW* from = defaultDevMode.get();
  w32::DEVMODEW* to = printerData->devMode.get();
  // Both parts are compared, not just their sum: with a different split the driver's private data
  // would land at the wrong offset. Equal parts also mean that the copy below replaces exactly
  // what the working mode holds.
  if (from->dmSize != to->dmSize || from->dmDriverExtra != to->dmDriverExtra) return false;
  std::memcpy(to, from, defaultDevMode.bytes());
  return true;
}

DevModeBlock CPrinterAccess::copyDevMode(const w32::DEVMODEW* devMode) {
  if (devMode == nullptr) return {};
  // The driver's private data follows the public structure, so sizeof would cut it off: with
  // dmSize 220 and dmDriverExtra 1000, 1220 bytes are copied.
  const size_t bytes = size_t{devMode->dmSize} + devMode->dmDriverExtra;
  DevModeBlock copy = DevModeBlock::allocate(bytes);
  if (copy) std::memcpy(copy.get(), devMode, bytes);
  return copy;
}

// Asks twice, first with no buffer for the count and then with room for that many entries. T must
// be the element type that the capability writes, WORD for DC_PAPERS and POINT for DC_PAPERSIZE,
// or the driver would write past the vector or fill it wrongly.
template <typename T>
std::vector<T> CPrinterAccess::readCapability(w32::WORD which) {
  if (!printerData) return {};
  auto& api = *CWin32APIWrapper::getInstance();
  const w32::DEVMODEW* dm = printerData->devMode.get();
  const int count = api.DeviceCapabilitiesW(printerData->printerNameW.c_str(), printerData->portNameW.c_str(),
                                            which, nullptr, dm);
  if (count <= 0) return {};
  std::vector<T> values(static_cast<size_t>(count), T{});
  const int got = api.DeviceCapabilitiesW(printerData->printerNameW.c_str(), printerData->portNameW.c_str(),
                                          which, reinterpret_cast<w32::LPWSTR>(values.data()), dm);
  if (got <= 0) return {};
  values.resize(std::min(got, count));
  return values;
}

std::vector<int32_t> CPrinterAccess::readPapers() {
  const std::vector<w32::WORD> numbers = readCapability<w32::WORD>(w32::DC_PAPERS);
  return std::vector<int32_t>(numbers.begin(), numbers.end());
}

std::vector<w32::POINT> CPrinterAccess::readPaperSizes() { return readCapability<w32::POINT>(w32::DC_PAPERSIZE); }

// Answers one entry for each paper, in the driver's order, so different papers may share an id. A
// paper numbered 300 and measuring 1270 x 1778 has no standard number to find, but its dimensions
// give id 10.
std::vector<int32_t> CPrinterAccess::getSizeList(bool toSdkIds) {
  const std::vector<int32_t> papers = readPapers();
  if (!toSdkIds || papers.empty()) return papers;
  std::vector<w32::POINT> sizes;
  bool sizesRead = false;
  std::vector<int32_t> ids;
  for (size_t i = 0; i < papers.size(); ++i) {
    const int32_t number = papers[i];
    int32_t id = -1;
    if (number <= w32::DMPAPER_LAST) {
      for (const PaperSizeInfo& row : PaperSizeTable)
        if (row.devModePaper != 0 && row.devModePaper == number) {
          id = row.sdkSizeId;
          break;
        }
    }
    // Standard numbers without a row come here too. The sizes cost another two driver calls, so
    // they are read when first needed and reused for the remaining papers.
    if (id < 0) {
      if (!sizesRead) {
        sizes = readPaperSizes();
        sizesRead = true;
      }
      // Only positions that the size list has: a driver may report fewer sizes than papers.
      if (i < sizes.size())
        for (const PaperSizeInfo& row : PaperSizeTable)
          if (sameSize(row, sizes[i])) {
            id = row.sdkSizeId;
            break;
          }
    }
    ids.push_back(id < 0 ? kFallbackSizeId : id);
  }
  return ids;
}

int32_t CPrinterAccess::getDriverPaperSize(int32_t sdkSizeId) {
  const PaperSizeInfo* row = nullptr;
  for (const PaperSizeInfo& r : PaperSizeTable)
    if (r.sdkSizeId == sdkSizeId) {
      row = &r;
      break;
    }
  if (row == nullptr) return kFallbackPaper;
  // A standard number is answered at once, without asking whether this printer offers the paper.
  if (row->devModePaper != 0) return row->devModePaper;
  const std::vector<int32_t> papers = readPapers();
  const std::vector<w32::POINT> sizes = readPaperSizes();
  // The two lists are parallel: the size at position i belongs to the paper number at i. The
  // search stops at the end of the shorter one.
  for (size_t i = 0; i < papers.size() && i < sizes.size(); ++i)
    if (sameSize(*row, sizes[i])) return papers[i];
  return kFallbackPaper;
}

// Answers 3 when no printer is open, the same code the binding gives when there is none, as in
// spooler mode. The counter includes calls that fail.
int32_t CPrinterAccess::deviceMode(int32_t function, int32_t item, void* buffer, int32_t size) {
  if (!printerData) return 3;
  ++driverCalls_;
  return KQDMEXKQDeviceMode(printerData->driverBinding.get(), printerData->hPrinter,
                            printerData->printerName.c_str(), printerData->portName.c_str(), function, item,
                            printerData->devMode.get(), buffer, size);
}

// Callers must have checked that a printer is open. The check may replace the block with a larger
// one, so a pointer taken from devMode before this call must not be used after it.
bool CPrinterAccess::validateWorkingDevMode(const char* failureText) {
  if (!DriverAccessCommon::validateDevMode(*printerData, printerData->devMode)) {
    KREL_LOG(kError, "%s", failureText);
    return false;
  }
  return true;
}

bool CPrinterAccess::setPaperSizeSelectedItem(int32_t paperNumber) {
  if (!printerData || !printerData->devMode) return false;
  w32::DEVMODEW* dm = printerData->devMode.get();
  // dmFields tells the driver which members to heed; without this bit the new paper number could
  // be ignored.
  dm->dmFields |= w32::DM_PAPERSIZE;
  dm->dmPaperSize = static_cast<int16_t>(paperNumber);
  return validateWorkingDevMode("CPrinterAccess::setPaperSizeSelectedItem : DocumentPropertiesW error");
}

// Takes the sides in hundredths of a millimetre. The size is given twice, to the driver's items
// and then to the public fields, before the spooler checks the result. In spooler mode the first
// item call answers 3, so this returns false.
bool CPrinterAccess::setUserPaperSize(uint32_t width, uint32_t height) {
  if (!printerData || !printerData->devMode) return false;
  // The device mode keeps tenths of a millimetre in 16 bits: a longer side
  // (beyond 3,276.7 mm) would wrap to another size.
  if (width / 10 > 0x7FFF || height / 10 > 0x7FFF) {
    KREL_LOG(kError, "CPrinterAccess::setUserPaperSize : size %u x %u does not fit the device mode", width, height);
    return false;
  }
  printerData->devMode.get()->dmPaperSize = w32::DMPAPER_A4;
  auto set = [this](int32_t item, int32_t value) { return deviceMode(KDM_FUNC_SET, item, &value, sizeof value); };

  int32_t result = set(KDM_ITEM_FITTOPAGE, KDM_ON);
  KREL_LOG(kTrace, "KDM_ITEM_FITTOPAGE                     SET : KDM_ON  --> %ld", static_cast<long>(result));
  if (result != 0) return false;
  // Goes in as the driver's value 256 and comes back as the DEVMODE paper number, which the
  // printer paper item takes. If the driver refuses the conversion, the three custom size items
  // are skipped and the public fields alone carry the size.
  int32_t userPaper = KDM_PAPER_USER;
  if (deviceMode(KDM_FUNC_CONVERT, KDM_ITEM_PAPERSIZE, &userPaper, sizeof userPaper) == 0) {
    const int32_t paperResult = set(KDM_ITEM_PRINTERPAPERSIZE, userPaper);
    KREL_LOG(kTrace, "KDM_ITEM_PRINTERPAPERSIZE              SET : %6d --> %ld", userPaper, static_cast<long>(paperResult));
    const int32_t widthResult = set(KDM_ITEM_CUSTOMPRINTERPAPERSIZE_WIDTH, static_cast<int32_t>(width));
    KREL_LOG(kTrace, "KDM_ITEM_CUSTOMPRINTERPAPERSIZE_WIDTH  SET : %6ld --> %ld", static_cast<long>(width),
             static_cast<long>(widthResult));
    const int32_t lengthResult = set(KDM_ITEM_CUSTOMPRINTERPAPERSIZE_LENGTH, static_cast<int32_t>(height));
    KREL_LOG(kTrace, "KDM_ITEM_CUSTOMPRINTERPAPERSIZE_LENGTH SET : %6ld --> %ld", static_cast<long>(height),
             static_cast<long>(lengthResult));
    // Tested after the third call, so the log shows the result of each even when an earlier one
    // failed.
    if (paperResult != 0 || widthResult != 0 || lengthResult != 0) return false;
  }
  result = set(KDM_ITEM_FITTOPAGE, KDM_OFF);
  KREL_LOG(kTrace, "KDM_ITEM_FITTOPAGE                     SET : KDM_OFF --> %ld", static_cast<long>(result));
  if (result != 0) return false;

  w32::DEVMODEW* dm = printerData->devMode.get();
  dm->dmFields |= w32::DM_PAPERSIZE | w32::DM_PAPERLENGTH | w32::DM_PAPERWIDTH;
  dm->dmPaperSize = w32::DMPAPER_USER;
  // Division drops the last digit: 21595 becomes 2159. The limit tested at the start keeps the
  // cast exact, as 327679 gives 32767, the largest 16-bit value.
  dm->dmPaperWidth = static_cast<int16_t>(width / 10);
  dm->dmPaperLength = static_cast<int16_t>(height / 10);
  KREL_LOG(kTrace, "width  :%ld --> dmPaperWidth  : %d", static_cast<long>(width), dm->dmPaperWidth);
  KREL_LOG(kTrace, "height :%ld --> dmPaperLength : %d", static_cast<long>(height), dm->dmPaperLength);
  return validateWorkingDevMode("CPrinterAccess::setUserPaperSize : DocumentPropertiesW error");
}

void CPrinterAccess::getPaperSizeMap(const std::vector<int32_t>& driverValues,
                                     std::vector<std::pair<int32_t, int32_t>>& out) {
  if (!printerData) return;
  // The first list that yields a pair fixes the map until the next open; later calls get it
  // whatever values they pass. Values the driver refuses are left out, and if it refuses them all
  // the map stays empty and the next call asks again.
  if (paperSizeMap.empty()) {
    for (int32_t value : driverValues) {
      int32_t number = value;
      if (deviceMode(KDM_FUNC_CONVERT, KDM_ITEM_PAPERSIZE, &number, sizeof number) == 0)
        paperSizeMap.emplace_back(value, number);
    }
  }
  out = paperSizeMap;
}

}  // namespace orvane::sdk::rendering::driver
