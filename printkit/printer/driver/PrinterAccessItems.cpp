// The driver's lists for each item and one complete set of driver settings
// applied to the working device mode.
#include <algorithm>
#include <cstring>

#include "printkit/base/SdkLogger.h"
#include "printkit/host/Win32APIWrapper.h"
#include "printkit/printer/driver/PrinterAccess.h"

namespace orvane::sdk::rendering::driver {

namespace {

// Turns single item operations on the working device mode into lists, defaults and a full set of
// job settings. The list getters ask for a count first and fetch values only when it is positive,
// so a failure and a missing feature both look like an empty or minimal list. setPrinterSettings
// applies its steps in a fixed order and stops at the first required one that fails, with the
// earlier steps still in place. The closing queries restore the driver's defaults before they ask,
// so calling one discards settings applied before.
constexpr const char* kLogSource = "driver\\PrinterAccess";
// No driver item has more choices; a larger count is a broken driver, not a
// reason to allocate its whole claim.
constexpr int32_t kMaxItemChoices = 4096;
// The driver's values for the binding edge. getDuplexModes reports them as modes 2 and 3, and
// setPrinterSettings maps those modes back.
constexpr int32_t kBindingLongEdge = 0;
constexpr int32_t kBindingShortEdge = 2;
// The largest value the signed 16-bit dmCopies can hold.
constexpr int16_t kCopiesCeiling = 0x7FFF;

}  // namespace

// A failure gives -1, so a caller testing for more than 0 treats it like an item without choices.
int32_t CPrinterAccess::count(int32_t item) {
  int32_t n = 0;
  return deviceMode(KDM_FUNC_COUNT, item, &n, sizeof n) == 0 ? n : -1;
}

bool CPrinterAccess::setItem(int32_t item, int32_t value) {
  return deviceMode(KDM_FUNC_SET, item, &value, sizeof value) == 0;
}

bool CPrinterAccess::getItem(int32_t item, int32_t& value) {
  return deviceMode(KDM_FUNC_GET, item, &value, sizeof value) == 0;
}

std::vector<int32_t> CPrinterAccess::readList(int32_t item) {
  if (!hasDriverBinding()) return {};
  const int32_t n = count(item);
  if (n <= 0) return {};
  if (n > kMaxItemChoices) {
    KREL_LOG(kError, "CPrinterAccess : item %d reports %d choices", item, n);
    return {};
  }
  // The size passed on is in bytes, four for each value. With the ceiling of 4096 choices it is at
  // most 16384, so the product cannot overflow.
  std::vector<int32_t> values(static_cast<size_t>(n), 0);
  if (deviceMode(KDM_FUNC_LIST, item, values.data(), n * 4) != 0) return {};
  return values;
}

std::vector<int32_t> CPrinterAccess::getMediaTypes() { return readList(KDM_ITEM_MEDIATYPE); }
std::vector<int32_t> CPrinterAccess::getSafetyMarginMedia() { return readList(KDM_ITEM_SAFETYMARGINMEDIA); }
std::vector<int32_t> CPrinterAccess::getPrintQualities() { return readList(KDM_ITEM_PRINTQUALITY); }
std::vector<int32_t> CPrinterAccess::getPaperSources() { return readList(KDM_ITEM_PAPERSOURCE); }
std::vector<int32_t> CPrinterAccess::getInputBins() { return readList(KDM_ITEM_INPUTBIN); }

// The media list is requested only when the driver has the borderless item at all; getDiscMedia
// does the same with the disc tray.
std::vector<int32_t> CPrinterAccess::getBorderlessMedia() {
  if (count(KDM_ITEM_EDGETOEDGE) <= 0) return {};
  return readList(KDM_ITEM_BORDERLESSMEDIA);
}

std::vector<int32_t> CPrinterAccess::getDiscMedia() {
  if (count(KDM_ITEM_DISCTRAY) <= 0) return {};
  return readList(KDM_ITEM_DISCMEDIA);
}

std::vector<int32_t> CPrinterAccess::getColorModes() {
  std::vector<int32_t> modes{0};
  if (count(KDM_ITEM_GRAYSCALE) > 0) modes.push_back(1);
  return modes;
}

// Mode 0, one-sided, is present even when the driver fails. Edges 0 and 2 give {0, 2, 3}; an edge
// with another value is dropped.
std::vector<int32_t> CPrinterAccess::getDuplexModes() {
  std::vector<int32_t> modes{0};
  if (count(KDM_ITEM_DUPLEX) <= 0) return modes;
  for (int32_t edge : readList(KDM_ITEM_BINDINGEDGE)) {
    if (edge == kBindingLongEdge) modes.push_back(2);
    else if (edge == kBindingShortEdge) modes.push_back(3);
  }
  return modes;
}

std::vector<int32_t> CPrinterAccess::getBorderlessModes() {
  std::vector<int32_t> modes{0};
  if (count(KDM_ITEM_EDGETOEDGE) > 0) modes.push_back(1);
  return modes;
}

// The version and the device mode are not settings with choices, so they are turned down without
// asking the driver.
bool CPrinterAccess::isItemAvailable(int32_t item) {
  if (item == KDM_ITEM_VERSION || item == KDM_ITEM_DEVMODE || !hasDriverBinding()) return false;
  return count(item) > 0;
}

bool CPrinterAccess::getItemDefault(int32_t item, int32_t& out) {
  // Set first, so that a caller ignoring the result still sees -1 after a failure.
  out = -1;
  int32_t buffer[2] = {-1, 0};
  // The print quality default is requested as two values, hence the buffer of two; just the first
  // is handed out.
  const int32_t size = item == KDM_ITEM_PRINTQUALITY ? 8 : 4;
  if (deviceMode(KDM_FUNC_DEFAULT, item, buffer, size) != 0) return false;
  out = buffer[0];
  return true;
}

int32_t CPrinterAccess::getDefaultPaperSource() {
  int32_t value = -1;
  return getItemDefault(KDM_ITEM_PAPERSOURCE, value) ? value : -1;
}

bool CPrinterAccess::setCopies(int32_t copies) {
  if (!printerData || !printerData->devMode) return false;
  const int maximum = wrapper::CWin32APIWrapper::getInstance()->DeviceCapabilitiesW(
      printerData->printerNameW.c_str(), printerData->portNameW.c_str(), w32::DC_COPIES, nullptr,
      printerData->devMode.get());
  // A failed maximum does not cap, and a job always prints at least once.
  int32_t wanted = std::clamp<int32_t>(copies, 1, kCopiesCeiling);
  // With a driver maximum of 20, a wish for 50 becomes 20 and 0 becomes 1. Without a usable
  // maximum, 40000 becomes 32767.
  if (maximum > 0) wanted = std::min<int32_t>(wanted, maximum);
  w32::DEVMODEW* dm = printerData->devMode.get();
  dm->dmCopies = static_cast<int16_t>(wanted);
  // A DEVMODE member counts only when its bit in dmFields is set, so each value is written
  // together with its flag.
  dm->dmFields |= w32::DM_COPIES;
  dm->dmCollate = w32::DMCOLLATE_FALSE;
  dm->dmFields |= w32::DM_COLLATE;
  // The edited device mode still has to pass validation, and that result is what the caller gets.
  return validateWorkingDevMode("CPrinterAccess::setCopies : DocumentPropertiesW error");
}

// A media type outside the driver's list has no margin to cancel, which counts as success.
bool CPrinterAccess::setCancelSafetyMargin(int32_t mediaType) {
  if (!holds(getSafetyMarginMedia(), mediaType)) return true;
  return setItem(KDM_ITEM_CANCELSAFETYMARGIN, KDM_ON);
}

bool CPrinterAccess::setPrinterSettings(const DriverSettings& r) {
  const auto fail = [](const char* step) {
    KREL_LOG(kError, "setPrinterSettings Error : %s", step);
    return false;
  };
  // An unset greyscale leaves the driver's own value, and a driver without the item is not asked
  // to set it.
  if (r.grayscale != kDriverSettingNotSet && count(KDM_ITEM_GRAYSCALE) > 0 && !setItem(KDM_ITEM_GRAYSCALE, r.grayscale)) return fail("GrayScale");
  if (!setItem(KDM_ITEM_MEDIATYPE, r.mediaType)) return fail("MediaType");
  if (count(KDM_ITEM_EDGETOEDGE) > 0 && !setItem(KDM_ITEM_EDGETOEDGE, r.borderless)) return fail("EdgeToEdge");
  if (!setItem(KDM_ITEM_PAPERSOURCE, r.paperSource)) return fail("PaperSource");
  if (r.duplex != kDriverSettingNotSet && isItemAvailable(KDM_ITEM_DUPLEX)) {
    switch (r.duplex) {
      case 0:
        if (!setItem(KDM_ITEM_DUPLEX, KDM_OFF)) return fail("Duplex");
        break;
      // 1 is what the settings mapper gives for the SDK's long-edge duplex.
      case 1:
      case 2:
        if (!setItem(KDM_ITEM_DUPLEX, KDM_ON)) return fail("Duplex");
        // The edge is chosen after two-sided printing is on. If it is refused, the whole call
        // fails, though duplex stays on in the working device mode.
        if (!setItem(KDM_ITEM_BINDINGEDGE, kBindingLongEdge)) return fail("Duplex Long LT");
        break;
      case 3:
        if (!setItem(KDM_ITEM_DUPLEX, KDM_ON)) return fail("Duplex");
        if (!setItem(KDM_ITEM_BINDINGEDGE, kBindingShortEdge)) return fail("Duplex Short LT");
        break;
      // An unknown duplex value is an error and does not fall back to one-sided.
      default:
        return fail("Duplex Parameter");
    }
  }
  int32_t reverse = 0;
  const int32_t reverseResult = deviceMode(KDM_FUNC_SET, KDM_ITEM_REVERSE, &reverse, sizeof reverse);
  // Unlike the other steps, a refused reverse setting is logged and the job settings go on.
  if (reverseResult != 0)
    KREL_LOG(kError, "setPrinterSettings Error : KDM_ITEM_REVERSE(%ld)", static_cast<long>(reverseResult));
  if (!setItem(KDM_ITEM_PRINTQUALITY, r.printQuality)) return fail("PrintQuality");
  // A user paper is given by its dimensions instead of a number. Negative ones are turned down
  // before the cast, which would turn -1 into 4294967295.
  if (r.paperSize == KDM_PAPER_USER) {
    if (r.customWidth < 0 || r.customHeight < 0 ||
        !setUserPaperSize(static_cast<uint32_t>(r.customWidth), static_cast<uint32_t>(r.customHeight)))
      return fail("UserPaperSize");
  } else if (!setPaperSizeSelectedItem(r.paperSize)) {
    return fail("PaperSize");
  }
  // 3 is also the overprint under which getPrintAreaBorderless reads its area, so job and area
  // agree.
  if (isItemAvailable(KDM_ITEM_EDGETOEDGE) && r.borderless == 1 && !setItem(KDM_ITEM_EDGEOVERPRINT, 3))
    return fail("EdgeOverPrint");
  if (!setCopies(r.copies)) return fail("Copies");
  if (!setCancelSafetyMargin(r.mediaType)) return fail("CancelSafetyMargin");
  return true;
}

// With keepCurrent the settings are not looked at. Otherwise the defaults are restored first, so
// nothing from an earlier job carries over. The caller owns the returned copy, which later changes
// to the working device mode do not reach; an empty block means failure.
DevModeBlock CPrinterAccess::getDevModeForSettings(const DriverSettings& settings, bool keepCurrent) {
  if (!printerData) return {};
  if (keepCurrent) return copyDevMode(printerData->devMode.get());
  if (!restoreDefaultDevMode() || !setPrinterSettings(settings)) return {};
  return copyDevMode(printerData->devMode.get());
}

bool CPrinterAccess::isDiscMedia(const DriverSettings& settings) {
  if (!restoreDefaultDevMode()) return false;
  return holds(getDiscMedia(), settings.mediaType);
}

std::vector<int32_t> CPrinterAccess::getInputBinList() {
  if (!restoreDefaultDevMode()) return {};
  return getInputBins();
}

std::vector<int32_t> CPrinterAccess::getMediaTypeList() {
  if (!restoreDefaultDevMode()) return {};
  return getMediaTypes();
}

bool CPrinterAccess::isBorderlessMedia(int32_t mediaType) {
  if (!restoreDefaultDevMode() || count(KDM_ITEM_EDGETOEDGE) <= 0) return false;
  return holds(getBorderlessMedia(), mediaType);
}

}  // namespace orvane::sdk::rendering::driver
