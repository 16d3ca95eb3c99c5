// What the driver prints for the working device mode: the resolution of a
// driver-path job and the printable areas with borders, without and on a
// disc, read from a printer device context.
#include <cmath>
#include <cstring>

#include "printkit/base/SdkLogger.h"
#include "printkit/host/Win32APIWrapper.h"
#include "printkit/printer/driver/PrinterAccess.h"

namespace orvane::sdk::rendering::driver {

namespace {

// Measures pages by opening a printer device context for a device mode, reading its values in dots
// and converting them. The area methods give the context a copy of the working device mode,
// whereas getCurrentSettingDpi first overwrites the working one with the caller's. Sizes end up as
// dots and margins as hundredths of a millimetre, both multiplied by the resolution over 600, so
// at 600 dpi the factor is 1. For a disc, getPrintAreaDisc must run before getDiscOffset, which
// centres the area it produced.
constexpr const char* kLogSource = "driver\\PrinterAccess";
constexpr int32_t kOverprintBorderless = 3;
constexpr double kDiscHundredthsMm = 12000;  // a printable disc is 120 mm across

using wrapper::CWin32APIWrapper;

struct DeviceValues {
  int dpiX = 0, dpiY = 0, physicalWidth = 0, physicalHeight = 0, horzRes = 0, vertRes = 0, offsetX = 0, offsetY = 0;
};

// A device context for `devMode`, its values read and the context deleted.
// False when it cannot be created, or when it reports no resolution: every
// area divides by it.
bool readDevice(const PrinterData& data, const w32::DEVMODEW* devMode, const char* operation, DeviceValues& v) {
  CWin32APIWrapper& api = *CWin32APIWrapper::getInstance();
  w32::HDC dc = api.CreateDCW(u"WINSPOOL", data.printerNameW.c_str(), nullptr, devMode);
  if (dc == nullptr) {
    KREL_LOG(kError, "CPrinterAccess::%s : CreateDCW error", operation);
    return false;
  }
  v.dpiX = api.GetDeviceCaps(dc, w32::LOGPIXELSX);
  v.dpiY = api.GetDeviceCaps(dc, w32::LOGPIXELSY);
  v.physicalWidth = api.GetDeviceCaps(dc, w32::PHYSICALWIDTH);
  v.physicalHeight = api.GetDeviceCaps(dc, w32::PHYSICALHEIGHT);
  v.horzRes = api.GetDeviceCaps(dc, w32::HORZRES);
  v.vertRes = api.GetDeviceCaps(dc, w32::VERTRES);
  v.offsetX = api.GetDeviceCaps(dc, w32::PHYSICALOFFSETX);
  v.offsetY = api.GetDeviceCaps(dc, w32::PHYSICALOFFSETY);
  // Deleted before the resolution is checked, so the failing path does not keep the context. A
  // failed delete does not spoil the values already read.
  if (!api.DeleteDC(dc)) KREL_LOG(kError, "CPrinterAccess::%s : DeleteDC error", operation);
  if (v.dpiX <= 0 || v.dpiY <= 0) {
    KREL_LOG(kError, "CPrinterAccess::%s : resolution error (%d x %d)", operation, v.dpiX, v.dpiY);
    return false;
  }
  return true;
}

// Cuts towards zero, so 2.7 gives 2 and -2.7 gives -2.
int32_t trunc32(double v) { return static_cast<int32_t>(std::trunc(v)); }
// Tenths of a millimetre rounded half away from zero, back in hundredths.
int32_t roundTenths(double tenths) { return static_cast<int32_t>(std::round(tenths)) * 10; }

}  // namespace

// The result is never null; on failure it is a PrintDpi as constructed.
std::shared_ptr<PrintDpi> CPrinterAccess::getCurrentSettingDpi(const DevModeBlock& d) {
  auto result = std::make_shared<PrintDpi>();
  if (!printerData || !printerData->devMode || !d) return result;
  w32::DEVMODEW* working = printerData->devMode.get();
  // The copy below goes into the working block's existing memory, so both the public and the
  // driver's own part must have the same size.
  if (d.get()->dmSize != working->dmSize || d.get()->dmDriverExtra != working->dmDriverExtra) {
    KREL_LOG(kError, "CPrinterAccess::getCurrentSettingDpi : DEVMODE size unmatch error");
    return result;
  }
  // The item calls act on the working device mode, so the caller's settings have to be placed
  // there. The former state is lost.
  std::memcpy(working, d.get(), d.bytes());
  int32_t edge = 0;
  // With borderless on, the overprint is set to 0 before the device is read. When the item is
  // missing or cannot be read, the resolution is still taken; only a refused change ends the call.
  if (isItemAvailable(KDM_ITEM_EDGETOEDGE) && getItem(KDM_ITEM_EDGETOEDGE, edge) && edge == KDM_ON &&
      !setItem(KDM_ITEM_EDGEOVERPRINT, 0))
    return result;
  DeviceValues v;
  if (!readDevice(*printerData, working, "getCurrentSettingDpi", v)) return result;
  result->x = v.dpiX;
  result->y = v.dpiY;
  return result;
}

bool CPrinterAccess::getPrintAreaBorder(PrintArea& a) {
  if (!printerData) return false;
  const DevModeBlock copy = copyDevMode(printerData->devMode.get());
  DeviceValues v;
  if (!copy || !readDevice(*printerData, copy.get(), "getPrintAreaBorder", v)) return false;
  // Tenths of a millimetre per dot. At 600 dpi an offset of 100 dots is 42.33 tenths, rounded to
  // 42 and stored as 420. At 300 dpi the same distance is 50 dots, again 420, and the factor 0.5
  // makes it 210.
  const double ux = 25.4 / v.dpiX * 10, uy = 25.4 / v.dpiY * 10;
  const double fx = v.dpiX / 600.0, fy = v.dpiY / 600.0;
  // The device reports no right or bottom margin, so each is what remains of the sheet after the
  // offset and the printable dots. A sheet of 4960 dots with offset 100 and 4760 printable leaves
  // 100.
  const int64_t rightDots = int64_t{v.physicalWidth} - v.offsetX - v.horzRes;
  const int64_t bottomDots = int64_t{v.physicalHeight} - v.offsetY - v.vertRes;
  a.marginTop = trunc32(roundTenths(v.offsetY * uy) * fy);
  a.marginLeft = trunc32(roundTenths(v.offsetX * ux) * fx);
  a.marginRight = trunc32(roundTenths(static_cast<double>(rightDots) * ux) * fx);
  a.marginBottom = trunc32(roundTenths(static_cast<double>(bottomDots) * uy) * fy);
  a.height = trunc32(v.vertRes * fy);
  a.width = trunc32(v.horzRes * fx);
  return true;
}

bool CPrinterAccess::getPrintAreaBorderless(PrintArea& a) {
  if (!printerData) return false;
  const DevModeBlock copy = copyDevMode(printerData->devMode.get());
  DeviceValues v;
  if (!copy || !readDevice(*printerData, copy.get(), "getPrintAreaBorderless", v)) return false;
  // The driver's borderless area, read with the overprint of borderless printing.
  int32_t remembered = 0;
  // The overprint is changed just for reading the area, so the present value is kept. The device
  // values above were read before this change.
  if (!getItem(KDM_ITEM_EDGEOVERPRINT, remembered) || !setItem(KDM_ITEM_EDGEOVERPRINT, kOverprintBorderless))
    return false;
  int32_t area[4] = {0, 0, 0, 0};
  // Exactly one choice is expected before the record of four values is fetched.
  const bool read = count(KDM_ITEM_BORDERLESSAREA) == 1 &&
                    deviceMode(KDM_FUNC_GET, KDM_ITEM_BORDERLESSAREA, area, sizeof area) == 0;
  // The overprint is put back before the outcome of the read is looked at, so a failed read does
  // not leave it changed.
  if (!setItem(KDM_ITEM_EDGEOVERPRINT, remembered) || !read) return false;
  const auto [left, top, width, height] = area;
  const double fx = v.dpiX / 600.0, fy = v.dpiY / 600.0;
  // The area is in hundredths of a millimetre, 2540 to the inch. A sheet of 4960 dots at 600 dpi
  // is 20997.33 wide; with left 0 and width 20900, 97.33 remains and rounds to 100. An area
  // reaching past the sheet gives a negative margin.
  const int32_t right = roundTenths((v.physicalWidth * 2540.0 / v.dpiX - width - left) / 10);
  const int32_t bottom = roundTenths((v.physicalHeight * 2540.0 / v.dpiY - height - top) / 10);
  // Back to whole dots before scaling: a width of 20900 gives 4937 at 600 dpi. At 300 dpi it gives
  // 2468, which the factor 0.5 turns into 1234.
  a.height = trunc32(std::trunc(height * static_cast<double>(v.dpiY) / 2540) * fy);
  a.width = trunc32(std::trunc(width * static_cast<double>(v.dpiX) / 2540) * fx);
  a.marginTop = trunc32(top * fy);
  a.marginRight = trunc32(right * fx);
  a.marginBottom = trunc32(bottom * fy);
  a.marginLeft = trunc32(left * fx);
  return true;
}

bool CPrinterAccess::getPrintAreaDisc(PrintArea& a) {
  if (!printerData) return false;
  const DevModeBlock copy = copyDevMode(printerData->devMode.get());
  DeviceValues v;
  if (!copy || !readDevice(*printerData, copy.get(), "getPrintAreaDisc", v)) return false;
  const double fx = v.dpiX / 600.0, fy = v.dpiY / 600.0;
  // At 600 dpi the 120 mm come to 2834.6 dots, cut to 2834. The margins are 0 because the place on
  // the tray is given by getDiscOffset.
  a.height = trunc32(std::trunc(v.dpiY / 2540.0 * kDiscHundredthsMm) * fy);
  a.width = trunc32(std::trunc(v.dpiX / 2540.0 * kDiscHundredthsMm) * fx);
  a.marginTop = a.marginLeft = a.marginRight = a.marginBottom = 0;
  return true;
}

bool CPrinterAccess::getDiscOffset(const PrintArea& a, DriverCdrData& cdr) {
  if (!printerData) return false;
  const DevModeBlock copy = copyDevMode(printerData->devMode.get());
  DeviceValues v;
  if (!copy || !readDevice(*printerData, copy.get(), "getDiscOffset", v)) return false;
  const double fx = v.dpiX / 600.0, fy = v.dpiY / 600.0;
  // The disc centre goes from hundredths of a millimetre to dots from the sheet's edge: 6550 at
  // 600 dpi gives 1547.
  const int64_t xDots = static_cast<int64_t>(static_cast<uint32_t>(cdr.xCenter) * static_cast<double>(v.dpiX) / 2540);
  const int64_t yDots = static_cast<int64_t>(static_cast<uint32_t>(cdr.yCenter) * static_cast<double>(v.dpiY) / 2540);
  // Drawing starts at the printable corner, so the device offset is taken off first. Half the area
  // comes off after scaling, as a.width is already scaled. With centre 1547, offset 40 and width
  // 2834 this is 1507 - 1417 = 90. After a failure above, the offsets keep their old values.
  cdr.xPrintOffset = trunc32(static_cast<double>(xDots - v.offsetX) * fx) - a.width / 2;
  cdr.yPrintOffset = trunc32(static_cast<double>(yDots - v.offsetY) * fy) - a.height / 2;
  return true;
}

}  // namespace orvane::sdk::rendering::driver
