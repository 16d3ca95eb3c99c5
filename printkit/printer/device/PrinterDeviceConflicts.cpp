// Whether a printer accepts a set of print settings together, and the
// settings in a driver's own values.
#include <algorithm>
#include <vector>

#include "printkit/base/SdkLogger.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/driver/DriverSettingsMapper.h"
#include "printkit/vesk/VeskRecords.h"
#include "printkit/vesk/VeskSettings.h"

namespace orvane::sdk::rendering::printer {

namespace {

// Tests whether print settings work together and translates them into a driver's values.
// CheckConflict sends a set either to the VESK library, as a 16-bit record compared with the kept
// capability response, or to the driver, which is made to try it. The driver route and
// getCurrentDriverSettingInfo share convPrintDriverSetting, so both see the same translation. The
// protocol route needs a loaded capability, the driver route an existing printerAccess.
constexpr const char* kLogSource = "printer\\PrinterDevice";
constexpr int32_t kNotSet16 = 0xFFFF;
constexpr int32_t kUserDefinedSize = 81;

// An unset -1 becomes 65535, which is kNotSet16; a value such as 4 stays 4.
uint16_t as16(int32_t value) { return static_cast<uint16_t>(value); }

// Returns false so that a caller can log and leave in one statement.
bool mappingError(const char* what) {
  KREL_LOG(kError, "convPrintDriverSetting: %s", what);
  return false;
}

}  // namespace

// The default settings also pass through here before they are stored, so a change in either check
// affects which defaults a printer gets.
bool CPrinterDevice::CheckConflict(const CPrintSettings& settings) {
  return driverProcess ? conflictCheckDriver(settings) : ConflictCheck(settings);
}

// False stands for a conflict as well as for a failed preparation or a missing capability; only
// the log tells them apart.
bool CPrinterDevice::ConflictCheck(const CPrintSettings& s) {
  VESK_PRINT_SETTINGS r{};
  r.version = 7;
  if (VESK_InitPrintSettings(&r) != 0) {
    KREL_LOG(kError, "ConflictCheck : VESK_InitPrintSettings error");
    return false;
  }
  // Without a read capability there is nothing to check against.
  if (!capability) {
    KREL_LOG(kError, "ConflictCheck : capability not loaded");
    return false;
  }
  r.papersize = as16(s.size);
  r.papertype = as16(s.media);
  r.printcolormode = as16(s.colorMode);
  r.duplexprint = as16(s.duplex);
  r.borderlessprint = as16(s.borderless);
  r.printquality = as16(s.printQuality);
  r.inputbin = as16(s.inputbinid);
  r.papergap_capm = as16(s.papergap);
  r.loadingmediatype_capm = as16(s.loadmedia);
  r.multitray_type = as16(s.multiTrayType);
  r.multitray_object_pos = as16(s.multiTrayObjPos);
  // These fields are filled only for the large-format table; for other tables they keep what the
  // initialisation gave them.
  if (paperSizeTable == LargeFormatPaperSizeTable()) {
    SetLargeFormatFields(s, r);
    r.papersize_custom_width = static_cast<int32_t>(s.papersizeCustomWidth);
    r.papersize_custom_height = static_cast<int32_t>(s.papersizeCustomHeight);
  }
  // The bin is compared with the capability's own list before the library is asked. With bins 1
  // and 2, bin 3 is refused at once, while an unset bin (65535) skips the test.
  if (r.inputbin != kNotSet16) {
    const auto& bins = capability->inputbinidList;
    if (std::find(bins.begin(), bins.end(), int32_t{r.inputbin}) == bins.end()) {
      KREL_LOG(kError, "conflict check error : inputbinid error(%d)", int{r.inputbin});
      return false;
    }
  }
  const int32_t result = VESK_CheckConflict(paperSizeTable, capabilityResponse.c_str(),
                                            static_cast<uint32_t>(capabilityResponse.size()), &r);
  // Only 0 accepts the settings; the other cases differ in their log text alone.
  switch (result) {
    case 0:
      return true;
    case -18:
      KREL_LOG(kError, "conflict check error : VESK_ERROR_CONFLICT(%d)\n", result);
      break;
    case -2:
      KREL_LOG(kError, "conflict check error : VESK_ERROR_PARAMETER(%d)\n", result);
      break;
    case -7:
      KREL_LOG(kError, "conflict check error : VESK_NOTHING(%d)\n", result);
      break;
    default:
      KREL_LOG(kError, "conflict check error : unknown(%d)\n", result);
      break;
  }
  return false;
}

// Stops at the first setting that cannot be translated, with the earlier fields already written,
// so out may be used only after a true result.
bool CPrinterDevice::convPrintDriverSetting(const CPrintSettings& s, driver::DriverSettings& out) {
  if (!printerAccess) return mappingError("printer settings mapping error. [mediaType]");
  driver::CDriverSettingsMapper m;
  // Direction 0 goes from SDK values to driver values; the driver cache uses 1 for the way back.
  m.setDirection(0);
  driver::CPrinterAccess& access = *printerAccess;
  // Media comes first because isDiscMedia below judges the record by what has been filled in so
  // far.
  if (!m.convertWithKey(m.mediaTypeTable, access.getMediaTypeList(), s.media, out.mediaType))
    return mappingError("printer settings mapping error. [mediaType]");
  if (access.isDiscMedia(out)) {
    // The disc paper is known only from the driver cache's disc data.
    if (!cdrData) return mappingError("printer settings mapping error. [paperSize] no disc data");
    out.paperSize = cdrData->orgPaper;
  } else {
    // Paper takes two steps: the table leads from the SDK size to a driver value, and the pairs
    // obtained from this device lead on to its paper number.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    access.getPaperSizeMap(driver::getDriverValues(m.paperSizeTable), pairs);
    const driver::MapperTable paperPairs(pairs.begin(), pairs.end());
    if (!m.convertThrough(m.paperSizeTable, paperPairs, s.size, out.paperSize))
      return mappingError("printer settings mapping error. [paperSize]");
  }
  // Unset colour mode and duplex stay unset, so the driver keeps its own.
  out.grayscale = driver::kDriverSettingNotSet;
  out.duplex = driver::kDriverSettingNotSet;
  if (s.colorMode != -1 && !m.convert(m.colorModeTable, s.colorMode, out.grayscale))
    return mappingError("printer settings mapping error. [colorMode]");
  if (s.duplex != -1 && !m.convert(m.duplexTable, s.duplex, out.duplex))
    return mappingError("printer settings mapping error. [duplexPrint]");
  // Unlike colour mode and duplex, borderless and quality have no exception for -1: whatever the
  // table cannot convert ends the translation.
  if (!m.convert(m.borderlessTable, s.borderless, out.borderless))
    return mappingError("printer settings mapping error. [boderlessPrint]");
  if (!m.convert(m.printQualityTable, s.printQuality, out.printQuality))
    return mappingError("printer settings mapping error. [quality]");
  // Both forms of "not set", 65535 and -1, take the driver's default source; if that is -1 too,
  // the translation fails.
  if (s.inputbinid == kNotSet16 || s.inputbinid == -1) {
    out.paperSource = access.getDefaultPaperSource();
    if (out.paperSource == -1) return mappingError("get default settings error. [inputbinid]");
  } else if (!m.convertWithKey(m.inputBinTable, access.getInputBinList(), s.inputbinid, out.paperSource)) {
    return mappingError("printer settings mapping error. [inputbinid]");
  }
  std::fill(std::begin(out.reserved), std::end(out.reserved), kNotSet16);
  // Custom measures count only for size 81: a width of 1000 is passed on with size 81, but with
  // size 4 the field becomes 65535.
  const bool custom = s.size == kUserDefinedSize;
  out.customWidth = custom ? static_cast<int32_t>(s.papersizeCustomWidth) : kNotSet16;
  out.customHeight = custom ? static_cast<int32_t>(s.papersizeCustomHeight) : kNotSet16;
  out.copies = s.copies;
  return true;
}

bool CPrinterDevice::conflictCheckDriver(const CPrintSettings& settings) {
  driver::DriverSettings d;
  if (!convPrintDriverSetting(settings, d)) return false;
  // The default DEVMODE is restored first so that the trial does not build on what an earlier one
  // left. If the driver is not open or the restore fails, no trial takes place and the settings
  // count as accepted. The pointer needs no test here, because the translation above fails without
  // it.
  if (!printerAccess->isOpen() || !printerAccess->restoreDefaultDevMode()) return true;
  if (printerAccess->setPrinterSettings(d)) return true;
  KREL_LOG(kError, "conflictCheckDriver: conflict check error");
  return false;
}

// The three results are written only once the translation has succeeded; on false the caller's
// pointers are unchanged.
bool CPrinterDevice::getCurrentDriverSettingInfo(int32_t selector, std::shared_ptr<driver::DevModeBlock>& devMode,
                                                 std::shared_ptr<std::pair<int32_t, int32_t>>& offset,
                                                 std::shared_ptr<driver::PrintDpi>& dpi) {
  const bool virtualPrinter = isVirtualPrinter();
  if (!driverProcess && !virtualPrinter) return false;
  if (!printerAccess) return false;
  // Selector 0 takes the image settings, every other number the document settings.
  const CPrintSettings settings = selector == 0 ? imgSetting : docSetting;
  driver::DriverSettings d;
  // For a virtual printer no translation is made: d keeps its initial values and the flag passed
  // below tells getDevModeForSettings so.
  if (!virtualPrinter && !convPrintDriverSetting(settings, d)) {
    KREL_LOG(kError, "getCurrentDriverSettingInfo: getCurrentDriverSettingInfo error");
    return false;
  }
  devMode = std::make_shared<driver::DevModeBlock>(printerAccess->getDevModeForSettings(d, virtualPrinter));
  offset = std::make_shared<std::pair<int32_t, int32_t>>(0, 0);
  // The offset stays 0, 0 unless the chosen media is a disc and disc data has been read.
  if (!virtualPrinter && cdrData && printerAccess->isDiscMedia(d))
    *offset = {cdrData->xPrintOffset, cdrData->yPrintOffset};
  // Has to follow the DEVMODE built above, since the resolution is asked for that block.
  dpi = printerAccess->getCurrentSettingDpi(*devMode);
  return true;
}

}  // namespace orvane::sdk::rendering::printer
