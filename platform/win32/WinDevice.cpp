// DocumentPropertiesW and DeviceCapabilitiesW: what a printer's driver says
// about its device mode and its papers, answered from the stand-in driver's model.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/spooler/CupsDevice.h"
#include "platform/spooler/DriverItems.h"
#include "platform/spooler/DriverModel.h"
#include "platform/text/Utf.h"
#include "platform/win32/PrinterHandle.h"
#include "platform/win32/WinSpool.h"

namespace platform::win32 {
namespace {

struct PrinterAndModel {
  spooler::PrinterRecord printer;
  spooler::DriverModel model;
};

// A non-null handle decides alone: if it is not a printer's, the name is not tried and the error
// is ERROR_INVALID_HANDLE. Two nulls end as an invalid printer name. The last error is set on each
// failure, so callers only return -1.
std::optional<PrinterAndModel> resolve(HANDLE hPrinter, LPCWSTR name) {
  std::optional<spooler::PrinterRecord> printer;
  if (hPrinter != nullptr) {
    if (auto* object = detail::findHandleAs<detail::PrinterObject>(hPrinter)) printer = object->record;
  } else if (name != nullptr) {
    printer = spooler::findPrinter(text::utf16ToUtf8(name));
  }
  if (!printer) {
    SetLastError(hPrinter != nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PRINTER_NAME);
    return std::nullopt;
  }
  auto model = spooler::cups::printerModel(*printer);
  if (!model) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return std::nullopt;
  }
  return PrinterAndModel{std::move(*printer), std::move(*model)};
}

// The public fields that `in` marks, taken when the driver accepts them, and
// the values of its private part for the items both parts hold.
void merge(DEVMODEW& out, const DEVMODEW& in, const spooler::DriverModel& model) {
  if ((in.dmFields & DM_ORIENTATION) && (in.dmOrientation == DMORIENT_PORTRAIT || in.dmOrientation == DMORIENT_LANDSCAPE))
    out.dmOrientation = in.dmOrientation;
  // Number, width and length change together, so the three agree in the result. A custom paper
  // needs both sizes marked and positive; otherwise the whole paper request is dropped and the
  // default paper stays.
  if (in.dmFields & DM_PAPERSIZE) {
    if (in.dmPaperSize == DMPAPER_USER) {
      if ((in.dmFields & DM_PAPERWIDTH) && (in.dmFields & DM_PAPERLENGTH) && in.dmPaperWidth > 0 &&
          in.dmPaperLength > 0) {
        out.dmPaperSize = DMPAPER_USER;
        out.dmPaperWidth = in.dmPaperWidth;
        out.dmPaperLength = in.dmPaperLength;
        out.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
      }
    } else if (const spooler::DriverPaper* paper = model.paperByNumber(in.dmPaperSize)) {
      // For a listed paper the sizes come from the model, and any width or length in the input is
      // ignored.
      out.dmPaperSize = paper->number;
      out.dmPaperWidth = static_cast<int16_t>(paper->width);
      out.dmPaperLength = static_cast<int16_t>(paper->height);
    }
  }
  // Too many copies are cut to the driver's limit, zero or fewer are ignored: with maxCopies 99, a
  // request for 500 gives 99 and one for 0 keeps the default.
  if ((in.dmFields & DM_COPIES) && in.dmCopies >= 1) out.dmCopies = static_cast<int16_t>(std::min<int>(in.dmCopies, model.maxCopies));
  if ((in.dmFields & DM_DUPLEX) && in.dmDuplex >= DMDUP_SIMPLEX && in.dmDuplex <= DMDUP_HORIZONTAL)
    out.dmDuplex = in.dmDuplex;
  // The input's private part counts only when its own sizes say it is there.
  DEVMODEW* input = const_cast<DEVMODEW*>(&in);
  // An item is copied only when both device modes have a place for it, so an input without a
  // private part leaves the defaults. The input is only read, in spite of the const_cast.
  for (const auto& [item, unused] : model.items) {
    const int32_t* from = spooler::privateValue(input, item);
    int32_t* to = spooler::privateValue(&out, item);
    if (from != nullptr && to != nullptr) *to = *from;
  }
}

// The driver item that turns two-sided printing on.

// Names as entries of `chars` WCHARs each, NUL-padded and cut to fit.
int nameEntries(const std::vector<std::string>& names, size_t chars, LPWSTR out) {
  if (out != nullptr) {
    for (size_t i = 0; i < names.size(); ++i) {
      WCHAR* entry = out + i * chars;
      std::u16string name = text::utf8ToUtf16(names[i]);
      // One WCHAR is kept for the NUL: with chars 24, a name of 30 characters keeps its first 23.
      name.resize(std::min(name.size(), chars - 1));
      std::fill(entry, entry + chars, u'\0');
      std::copy(name.begin(), name.end(), entry);
    }
  }
  return static_cast<int>(names.size());
}

}  // namespace

LONG DocumentPropertiesW(HWND, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                         PDEVMODEW pDevModeInput, DWORD fMode) {
  auto resolved = resolve(hPrinter, pDeviceName);
  if (!resolved) return -1;
  const spooler::DriverModel& model = resolved->model;
  const size_t privateBytes = spooler::privatePartBytes(model);
  // With no flags the call only tells how many bytes a device mode of this driver takes, so the
  // caller can allocate the output buffer.
  if (fMode == 0) return static_cast<LONG>(sizeof(DEVMODEW) + privateBytes);

  // The result starts from the driver's defaults and not from what the output buffer holds, so an
  // input needs to mark just the fields it wants changed.
  std::vector<uint8_t> current =
      spooler::defaultDevMode(model, text::utf8ToUtf16(resolved->printer.name), privateBytes);
  auto* dm = reinterpret_cast<DEVMODEW*>(current.data());
  if (fMode & DM_IN_BUFFER) {
    // A device mode shorter than its public fields is not one.
    if (pDevModeInput == nullptr || pDevModeInput->dmSize < offsetof(DEVMODEW, dmFormName) ||
        pDevModeInput->dmSize > sizeof(DEVMODEW)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    merge(*dm, *pDevModeInput, model);
  }
  if (fMode & DM_OUT_BUFFER) {
    if (pDevModeOutput == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    // Public and private parts go out in one copy whose length ignores the output's own dmSize;
    // the buffer must have the size a call with fMode 0 returns.
    std::memcpy(pDevModeOutput, current.data(), current.size());
  }
  return IDOK;
}

// Each list query works in two calls: a null pOutput returns the number of entries, a buffer is
// filled with that many. The buffer's length is not passed, so both calls should use the same
// device mode.
int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR, WORD fwCapability, LPWSTR pOutput, const DEVMODEW* pDevMode) {
  auto resolved = resolve(nullptr, pDevice);
  if (!resolved) return -1;
  const spooler::DriverModel& model = resolved->model;
  // The papers of the device mode's state, when it is one of this driver's.
  const bool ours = pDevMode != nullptr && pDevMode->dmDriverExtra == spooler::privatePartBytes(model);
  const std::vector<const spooler::DriverPaper*> papers = model.offeredPapers(ours ? pDevMode : nullptr);
  switch (fwCapability) {
    case DC_PAPERS: {
      if (pOutput != nullptr) {
        auto* out = reinterpret_cast<WORD*>(pOutput);
        for (size_t i = 0; i < papers.size(); ++i) out[i] = static_cast<WORD>(papers[i]->number);
      }
      return static_cast<int>(papers.size());
    }
    case DC_PAPERSIZE: {
      size_t count = papers.size();
      // A negative reportedPaperSizes means no limit. With 10 papers and a limit of 8, DC_PAPERS
      // answers 10 and this answers 8; entry i is the same paper in both.
      if (model.reportedPaperSizes >= 0) count = std::min<size_t>(count, model.reportedPaperSizes);
      if (pOutput != nullptr) {
        auto* out = reinterpret_cast<POINT*>(pOutput);
        for (size_t i = 0; i < count; ++i) out[i] = POINT{papers[i]->width, papers[i]->height};
      }
      return static_cast<int>(count);
    }
    case DC_COPIES:
      return model.maxCopies;
    case DC_PERSONALITY:
      return nameEntries(model.personalities, DC_PERSONALITY_CHARS, pOutput);
    case DC_BINNAMES:
      return nameEntries(model.bins, DC_BINNAME_CHARS, pOutput);
    case DC_BINS: {
      if (pOutput != nullptr) {
        auto* out = reinterpret_cast<WORD*>(pOutput);
        // Bin i gets number DMBIN_USER + i, in the order DC_BINNAMES gives the names, so the two
        // lists pair up by index.
        for (size_t i = 0; i < model.bins.size(); ++i) out[i] = static_cast<WORD>(DMBIN_USER + i);
      }
      return static_cast<int>(model.bins.size());
    }
    case DC_ENUMRESOLUTIONS: {
      std::vector<int32_t> dpi = model.resolutions;
      // Without a list of its own, the model's default and per-quality resolutions make one.
      // unique() drops only neighbours, hence the sort first: 600 with 300, 600 and 1200 gives
      // 300, 600, 1200.
      if (dpi.empty()) {
        dpi.push_back(model.resolution);
        for (const auto& [quality, value] : model.qualityResolution) dpi.push_back(value);
        std::sort(dpi.begin(), dpi.end());
        dpi.erase(std::unique(dpi.begin(), dpi.end()), dpi.end());
      }
      if (pOutput != nullptr) {
        auto* out = reinterpret_cast<LONG*>(pOutput);
        // Each resolution fills two LONGs, horizontal and vertical, while the return value counts
        // pairs: 300 and 600 are written as 300, 300, 600, 600 and answered as 2.
        for (size_t i = 0; i < dpi.size(); ++i) out[2 * i] = out[2 * i + 1] = dpi[i];
      }
      return static_cast<int>(dpi.size());
    }
    case DC_DUPLEX:
      return model.duplexCapable || model.items.count(platform::spooler::item::kDuplex) ? 1 : 0;
    case DC_COLORDEVICE:
      return model.colorCapable ? 1 : 0;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
  }
}

}  // namespace platform::win32
