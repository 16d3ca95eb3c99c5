/*
 * Answers questions about a printer from its record and driver model through a device context
 * handle. CreateDCW finds the printer and model by name, starts from the driver's default device
 * mode, lays the caller's over it and registers the context. GetDeviceCaps and ExtEscape then only
 * read that context: the first turns paper, orientation and resolution into pixels, the second
 * answers escapes. takeDevMode is the step that lays a caller's device mode over the one a context
 * already has.
 */
#include "platform/win32/WinGdi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/spooler/CupsDevice.h"
#include "platform/spooler/DriverModel.h"
#include "platform/spooler/PrinterDatabase.h"
#include "platform/text/Names.h"
#include "platform/text/Utf.h"
#include "platform/win32/GdiContext.h"
#include "platform/win32/HandleTable.h"
#include "platform/win32/WinMapping.h"
#include "platform/win32/WinSpool.h"

namespace platform::win32 {
namespace {

// What the stand-in driver answers to the maker's private escape: the path of
// its extension library, either straight back (request 1) or written into the
// shared block that the caller names by its process and thread (request 2).
constexpr int kDriverEscape = 0xB272C4;
constexpr uint32_t kEscapeTag = 0x76717865;  // "exqv"
constexpr uint32_t kPathQuery = 0x00010000;
constexpr uint32_t kMappingRequest = 0x00020000;

using detail::DeviceContext;

DeviceContext* contextOf(HDC hdc) {
  auto* dc = detail::findHandleAs<DeviceContext>(hdc);
  if (dc == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// Copied with memcpy because the caller's bytes need not be aligned; the word is read in the
// machine's own byte order.
uint32_t word32(const char* bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes + at, sizeof v);
  return v;
}

// The paper of the context's device mode in 0.1 mm, turned as it is printed.
std::pair<int32_t, int32_t> paperOf(const DeviceContext& dc) {
  const DEVMODEW& dm = dc.mode();
  int32_t w = dm.dmPaperWidth, h = dm.dmPaperLength;
  // A listed paper takes its size from the model, whatever width and length the device mode holds.
  // Those count for a custom paper, or for a number the model does not know.
  if (dm.dmPaperSize != DMPAPER_USER) {
    if (const spooler::DriverPaper* p = dc.model.paperByNumber(dm.dmPaperSize)) {
      w = p->width;
      h = p->height;
    }
  }
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
  return {w, h};
}

// The input is read as 32-bit words: the tag at byte 4, the request at byte 8 and, for a mapping,
// the two name parts at 16 and 20, which is why that one needs 24 bytes. Malformed input gives -1,
// a request this model does not answer gives 0.
int answerPrivateEscape(const DeviceContext& dc, int cjInput, LPCSTR in, int cjOutput, LPSTR out) {
  if (in == nullptr || cjInput < 16 || word32(in, 4) != kEscapeTag) return -1;
  const std::u16string path = dc.model.escapePath();
  const int pathBytes = static_cast<int>((path.size() + 1) * sizeof(WCHAR));
  const uint32_t request = word32(in, 8);
  if (request == kPathQuery) {
    if (!dc.model.answersPathQuery || path.empty()) return 0;
    // Without a buffer the needed size comes back, NUL included: a path of 10 characters takes 22
    // bytes.
    if (out == nullptr || cjOutput == 0) return pathBytes;
    if (cjOutput < pathBytes) return -1;
    std::memcpy(out, path.c_str(), pathBytes);
    return pathBytes;
  }
  if (request == kMappingRequest && cjInput >= 24) {
    if (!dc.model.answersMapping || path.empty()) return 0;
    char name[48];
    // 17 fixed characters, two times 8 hex digits and the NUL make 34, which fits in name.
    std::snprintf(name, sizeof name, "OrvaneWJQvmExtDDI%08x%08x", word32(in, 16), word32(in, 20));
    return detail::writeNamedBlock(text::utf8ToUtf16(name), path.c_str(), pathBytes) ? 1 : 0;
  }
  return -1;
}

}  // namespace

void detail::takeDevMode(DeviceContext& dc, const DEVMODEW* pdm) {
  if (pdm == nullptr || pdm->dmSize < offsetof(DEVMODEW, dmFormName) || pdm->dmSize > sizeof(DEVMODEW)) return;
  auto* mine = reinterpret_cast<DEVMODEW*>(dc.devMode.data());
  // The context's buffer keeps its own sizes, because they describe how it was laid out. An input
  // with a shorter public part changes just the fields it reaches, and the private part is taken
  // only when both sizes match.
  const WORD size = mine->dmSize, extra = mine->dmDriverExtra;
  std::memcpy(mine, pdm, pdm->dmSize);
  mine->dmSize = size;
  mine->dmDriverExtra = extra;
  if (pdm->dmSize == size && pdm->dmDriverExtra == extra)
    std::memcpy(dc.devMode.data() + size, reinterpret_cast<const uint8_t*>(pdm) + size, extra);
}

HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR, const DEVMODEW* pdm) {
  if (detail::faultInjected("CreateDCW")) return nullptr;
  if (pwszDevice == nullptr ||
      (pwszDriver != nullptr && !text::equalsIgnoringAsciiCase(text::utf16ToUtf8(pwszDriver), "WINSPOOL"))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto printer = spooler::findPrinter(text::utf16ToUtf8(pwszDevice));
  if (!printer) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  auto model = spooler::cups::printerModel(*printer);
  if (!model) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  auto dc = std::make_unique<DeviceContext>();
  dc->devMode = spooler::defaultDevMode(*model, text::utf8ToUtf16(printer->name), spooler::privatePartBytes(*model));
  detail::takeDevMode(*dc, pdm);
  // Moved last, since the default device mode above is built from both.
  dc->printer = std::move(*printer);
  dc->model = std::move(*model);
  return detail::registerHandle(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
  // The kind is checked first, so that a file or region handle is not closed by mistake.
  if (detail::findHandleAs<detail::DcObject>(hdc) == nullptr || !detail::closeHandle(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return 1;
}

int GetDeviceCaps(HDC hdc, int index) {
  const DeviceContext* dc = contextOf(hdc);
  if (dc == nullptr) return 0;
  const DEVMODEW* mode = &dc->mode();
  const int dpi = dc->model.resolutionIn(mode);
  const auto [w, h] = paperOf(*dc);
  // 254 tenths of a millimetre are one inch, and fractions are cut: 2100 at 600 dpi is 4960
  // pixels. The product is 64-bit so that it does not overflow.
  const auto dots = [dpi](int32_t tenthsOfMm) { return static_cast<int>(int64_t(tenthsOfMm) * dpi / 254); };
  // Without borders the driver prints the whole paper.
  const bool borderless = dc->model.edgeToEdgeIn(mode);
  const int margin = borderless ? 0 : dots(dc->model.hardMargin);
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi;
    case PHYSICALWIDTH: return dots(w);
    case PHYSICALHEIGHT: return dots(h);
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return margin;
    // The margin comes off both sides: 4960 pixels with a margin of 99 leave 4762.
    case HORZRES: return std::max(0, dots(w) - 2 * margin);
    case VERTRES: return std::max(0, dots(h) - 2 * margin);
    default: return 0;
  }
}

int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  const DeviceContext* dc = contextOf(hdc);
  if (dc == nullptr) return -1;
  if (iEscape == QUERYESCSUPPORT) {
    if (lpInData == nullptr || cjInput < 4) return -1;
    const int asked = static_cast<int>(word32(lpInData, 0));
    if (asked == QUERYESCSUPPORT || asked == GETTECHNOLOGY) return 1;
    return asked == kDriverEscape && (dc->model.answersPathQuery || dc->model.answersMapping) ? 1 : 0;
  }
  if (iEscape == GETTECHNOLOGY) {
    // A version 4 driver is an XPS driver; any other answers its own name.
    const std::string text = dc->printer.driver.version == 4 ? kXpsTechnology : dc->printer.driver.name;
    // The terminating NUL is part of both the size check and the returned length.
    if (lpOutData == nullptr || cjOutput < static_cast<int>(text.size()) + 1) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return -1;
    }
    std::memcpy(lpOutData, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size()) + 1;
  }
  if (iEscape == kDriverEscape && (dc->model.answersPathQuery || dc->model.answersMapping))
    return answerPrivateEscape(*dc, cjInput, lpInData, cjOutput, lpOutData);
  return 0;
}

}  // namespace platform::win32
