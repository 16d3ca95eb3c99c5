// Drawing on printer device contexts over the embedded spooler: documents
// become jobs of the spooler's job folder, pages are kept as rasters and written as
// PNG files when they end, and every drawing call is logged in the job file.
// On a CUPS printer a document is one job whose pages go, as they end, into
// its one PWG raster document.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FolderLock.h"
#include "platform/imaging/ImageFiles.h"
#include "platform/spooler/CupsDevice.h"
#include "platform/spooler/RasterDocument.h"
#include "platform/spooler/SpoolJobs.h"
#include "platform/win32/PrinterHandle.h"
#include "platform/win32/WinSpool.h"
#include "platform/text/Utf.h"
#include "platform/win32/GdiContext.h"
#include "platform/win32/WinGdi.h"

namespace platform::win32 {

namespace fsys = std::filesystem;
using detail::DeviceContext;
using detail::GdiBitmap;
using detail::MemoryContext;
using detail::Region;
using Json = nlohmann::json;

// ---- faults ----

namespace {

// The faults in force and how often each call named in failAt was made since they were set. The
// functions that use the members hold the mutex while they do.
struct FaultState {
  std::mutex mutex;
  GdiFaults faults;
  std::map<std::string, int> calls;
};

FaultState& faultState() {
  static FaultState state;
  return state;
}

// Takes `bytes` of the disk a test made small; false when they do not fit.
bool takeDisk(uint64_t bytes) {
  FaultState& f = faultState();
  std::lock_guard lock(f.mutex);
  // No limit set means any size fits. A size that does not fit takes nothing, so a smaller page
  // can still succeed: with 1000 left, 1500 is refused and 800 then leaves 200.
  if (!f.faults.diskBytes) return true;
  if (bytes > *f.faults.diskBytes) return false;
  *f.faults.diskBytes -= bytes;
  return true;
}

}  // namespace

void setGdiFaults(const GdiFaults& faults) {
  FaultState& f = faultState();
  std::lock_guard lock(f.mutex);
  // The counts are dropped with the old faults, so the numbers in failAt start from the next call.
  f.faults = faults;
  f.calls.clear();
}

void clearGdiFaults() { setGdiFaults({}); }

bool detail::faultInjected(const char* call) {
  FaultState& f = faultState();
  std::lock_guard lock(f.mutex);
  auto it = f.faults.failAt.find(call);
  if (it == f.faults.failAt.end()) return false;
  // Only calls named in failAt are counted. With the value 2 the first call passes, the second
  // fails and the third passes again; 0 fails each one.
  const int n = ++f.calls[call];
  if (it->second != 0 && it->second != n) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

// ---- the drawing state of a printer context ----

namespace {

// A rectangle whose right and bottom edges lie outside it, so edges that meet or cross make it
// empty. intersect() relies on this: 0 to 10 and 20 to 30 give left 20 and right 10.
struct Box {
  LONG left, top, right, bottom;
  bool empty() const { return right <= left || bottom <= top; }
};

Box intersect(const Box& a, const Box& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

Json boxJson(const Box& b) { return Json::array({b.left, b.top, b.right - b.left, b.bottom - b.top}); }

struct Page {
  uint32_t width = 0, height = 0;  // device pixels
  // 1 unless the page has more than kMaxPageRasterPixels. A page of 9921 x 14031 pixels, about 139
  // million, gets 2 and is kept as 4960 x 7015.
  uint32_t scale = 1;               // device pixels per raster pixel
  uint32_t rasterWidth = 0, rasterHeight = 0;
  std::vector<uint8_t> bgr;  // rasterWidth x rasterHeight, top row first
  Json record;
};

}  // namespace

// What a printer context remembers between calls. jobId above 0 means a document is open, and page
// is set while a page is open; StartDocW, StartPage, EndPage and EndDoc check these to keep their
// order. On a CUPS printer the open document is in cups; otherwise jobsFolder, stem and record
// describe its job file.
struct detail::DrawState {
  int mapMode = MM_TEXT;
  int stretchMode = BLACKONWHITE;
  std::optional<Box> clip;
  // The open document; jobId 0 when none.
  int jobId = 0;
  fsys::path jobsFolder;
  std::string stem;  // "doc-<id>"
  // For a CUPS document this holds just the list of pages, which gives the next page number, and
  // it is not written to disk.
  Json record;
  std::optional<Page> page;
  std::unique_ptr<spooler::cups::RasterDocument> cups;  // the document on a CUPS printer

  ~DrawState() {
    // A context deleted with its document open leaves an aborted job.
    if (jobId > 0) finish("aborted");
  }

  fsys::path recordPath() const { return jobsFolder / (stem + ".json"); }
  bool writeRecord() const { return fs::writeFileAtomic(recordPath(), record.dump(2)); }
  // Closes the document whatever happens: jobId is 0 afterwards even when the job file could not
  // be written, so the context can start another. An open CUPS document is cancelled here for any
  // status, and EndDoc therefore takes it out of cups before finishing it.
  bool finish(const char* status) {
    page.reset();
    if (cups) {
      if (jobId > 0) cups->cancel();
      cups.reset();
      jobId = 0;
      return true;
    }
    record["status"] = status;
    const bool written = writeRecord();
    jobId = 0;
    return written;
  }
};

namespace {

using detail::DrawState;

DeviceContext* printerContext(HDC hdc) {
  auto* dc = detail::findHandleAs<DeviceContext>(hdc);
  if (dc == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Made at the first drawing call, so a context used for queries alone has none. DrawState is
  // complete only in this file; the shared_ptr keeps the destructor it got here.
  if (!dc->drawing) dc->drawing = std::make_shared<DrawState>();
  return dc;
}

// The context's drawing state when it passes `call`'s fault test.
DrawState* drawingFor(HDC hdc, const char* call) {
  DeviceContext* dc = printerContext(hdc);
  // The handle is checked before the fault, so a call on a wrong handle is not counted. The last
  // error is set in both cases.
  if (dc == nullptr || detail::faultInjected(call)) return nullptr;
  return dc->drawing.get();
}

int fail(DWORD error, int result = SP_ERROR) {
  SetLastError(error);
  return result;
}

Json devModeJson(const DEVMODEW& dm) {
  return {{"paperSize", dm.dmPaperSize}, {"orientation", dm.dmOrientation}, {"copies", dm.dmCopies},
          {"collate", dm.dmCollate},     {"duplex", dm.dmDuplex},           {"color", dm.dmColor}};
}

// The next free job number of the jobs folder; the caller holds its lock.
int nextJobId(const fsys::path& folder) {
  int highest = 0;
  std::error_code ec;
  for (const auto& entry : fsys::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("doc-", 0) != 0 || entry.path().extension() != ".json") continue;
    // atoi stops at the first non-digit: doc-12.json gives 12. The highest number plus one is
    // used, so gaps are not refilled: 1 and 3 lead to 4. A folder without job files gives 1.
    highest = std::max(highest, std::atoi(name.c_str() + 4));
  }
  return highest + 1;
}

// Encodes the page to `path` (written whole or not at all).
bool encodePage(const Page& page, const fsys::path& path) {
  return imaging::writeBgrPng(path.string(), page.rasterWidth, page.rasterHeight, page.bgr.data(),
                              size_t(page.rasterWidth) * 3);
}

// One source row of a bitmap, as opaque BGR over its background.
class SourceRows {
 public:
  // Keeps one decoded row at a time. The bitmap must outlive this object, which holds just a
  // reference, and x and width must lie inside it, which StretchBlt checks beforehand.
  SourceRows(GdiBitmap& bitmap, int x, int width) : bitmap_(bitmap), x_(x), width_(width) {
    row_.resize(size_t(width) * 3);
    if (bitmap.source && !imaging::failed(bitmap.source->getPixelFormat(format_)))
      raw_.resize(size_t(width) * imaging::bytesPerPixel(format_));
  }
  // Null when the row cannot be decoded.
  const uint8_t* row(int y) {
    // Enlarging asks for the same source row several times running; the last one is kept and not
    // decoded again.
    if (y == current_) return row_.data();
    const uint8_t bb = bitmap_.background & 0xFF, bg = (bitmap_.background >> 8) & 0xFF,
                  br = (bitmap_.background >> 16) & 0xFF;
    if (!bitmap_.source) {
      for (int i = 0; i < width_; ++i) row_[i * 3] = bb, row_[i * 3 + 1] = bg, row_[i * 3 + 2] = br;
    } else {
      const imaging::Rect rect{x_, y, width_, 1};
      if (imaging::failed(bitmap_.source->copyPixels(&rect, static_cast<uint32_t>(raw_.size()), raw_.size(),
                                                     raw_.data())))
        return nullptr;
      if (format_ == imaging::PixelFormat::Bgr24) {
        std::memcpy(row_.data(), raw_.data(), row_.size());
      } else {
        // Four-byte pixels are blended by their alpha over the background: black at alpha 128 over
        // white gives 255 * 127 / 255 = 127 in each channel.
        for (int i = 0; i < width_; ++i) {
          const uint8_t* p = &raw_[size_t(i) * 4];
          const unsigned a = p[3];
          row_[i * 3] = static_cast<uint8_t>((p[0] * a + bb * (255 - a)) / 255);
          row_[i * 3 + 1] = static_cast<uint8_t>((p[1] * a + bg * (255 - a)) / 255);
          row_[i * 3 + 2] = static_cast<uint8_t>((p[2] * a + br * (255 - a)) / 255);
        }
      }
    }
    current_ = y;
    return row_.data();
  }

 private:
  GdiBitmap& bitmap_;
  int x_, width_;
  imaging::PixelFormat format_ = imaging::PixelFormat::Bgr24;
  std::vector<uint8_t> raw_, row_;
  int current_ = -1;
};

}  // namespace

detail::MemoryContext::~MemoryContext() {
  // selectedInto holds a context's handle, which is compared with this object's address as a
  // HandleObject. A bitmap of the caller's is only released for other contexts, not deleted; the
  // stock bitmap is this context's own and goes with it.
  const HDC self = static_cast<HandleObject*>(this);
  if (auto* b = findHandleAs<GdiBitmap>(selected); b != nullptr && b->selectedInto == self) b->selectedInto = nullptr;
  closeHandle(stockBitmap);
}

HDC ResetDCW(HDC hdc, const DEVMODEW* lpInitData) {
  DrawState* d = drawingFor(hdc, "ResetDCW");
  if (d == nullptr) return nullptr;
  // A page keeps the device mode it started with.
  if (lpInitData == nullptr || d->page) return fail(ERROR_INVALID_PARAMETER), nullptr;
  detail::takeDevMode(*detail::findHandleAs<DeviceContext>(hdc), lpInitData);
  return hdc;
}

int SetMapMode(HDC hdc, int iMode) {
  DrawState* d = drawingFor(hdc, "SetMapMode");
  if (d == nullptr) return 0;
  // Pages are drawn in device pixels only.
  if (iMode != MM_TEXT) return fail(ERROR_INVALID_PARAMETER, 0);
  return std::exchange(d->mapMode, iMode);
}

int SetStretchBltMode(HDC hdc, int mode) {
  DrawState* d = drawingFor(hdc, "SetStretchBltMode");
  if (d == nullptr) return 0;
  // The mode is recorded and logged with each draw; it does not change how StretchBlt picks its
  // pixels.
  if (mode < BLACKONWHITE || mode > HALFTONE) return fail(ERROR_INVALID_PARAMETER, 0);
  return std::exchange(d->stretchMode, mode);
}

// A document on a CUPS printer: its paper checked against the device's
// before the job exists, at the context's resolution, which is one the device lists.
int startCupsDocument(HDC hdc, DrawState& d, const DeviceContext& dc, const DOCINFOW& info) {
  // A raw queue hands its bytes to the printer as they are: pages are no printer commands.
  if (dc.printer.rawQueue) return fail(ERROR_NOT_SUPPORTED);
  const auto device = spooler::cups::deviceAttributes(dc.printer);
  if (!device) return fail(ERROR_NOT_READY);
  const DEVMODEW& mode = dc.mode();
  const spooler::cups::DevicePaper* paper =
      spooler::cups::paperOfNumber(*device, mode.dmPaperSize, mode.dmPaperWidth, mode.dmPaperLength);
  if (paper == nullptr) return fail(ERROR_INVALID_PARAMETER);
  // Edge to edge on a paper the device offers without borders is its borderless variant.
  spooler::cups::StartFailure failure{};
  std::string why;
  // A null document name becomes an empty one, and at least one copy is asked for. The drawing
  // state is changed only after the start succeeded, so a failure leaves the context without a
  // document.
  auto document = spooler::cups::RasterDocument::start(
      dc.printer, info.lpszDocName ? text::utf16ToUtf8(info.lpszDocName) : "",
      {paper->name, dc.model.edgeToEdgeIn(&mode) && paper->borderless},
      GetDeviceCaps(hdc, LOGPIXELSX), std::max<int>(1, mode.dmCopies), failure, why);
  if (!document) return fail(detail::errorOfStart(failure));
  d.jobId = document->jobId();
  d.cups = std::move(document);
  d.record = {{"pages", Json::array()}};
  return d.jobId;
}

int StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  DrawState* d = drawingFor(hdc, "StartDocW");
  if (d == nullptr) return SP_ERROR;
  if (lpdi == nullptr || d->jobId > 0) return fail(ERROR_INVALID_PARAMETER);
  const DeviceContext& dc = *detail::findHandleAs<DeviceContext>(hdc);
  if (!dc.printer.queue.empty()) return startCupsDocument(hdc, *d, dc, *lpdi);
  // Beside the raw documents, in the spooler's one job folder.
  const fsys::path folder = spooler::spoolJobFolder();
  std::error_code ec;
  fsys::create_directories(folder, ec);
  // The lock covers both picking the number and writing the job file, since the file is what marks
  // the number as taken. Without it two processes could choose the same id.
  fs::FolderLock lock(folder);
  if (!lock.held()) return fail(ERROR_ACCESS_DENIED);
  const int id = nextJobId(folder);
  d->jobsFolder = folder;
  d->stem = "doc-" + std::to_string(id);
  d->record = {{"id", id},
               {"printer", dc.printer.name},
               {"document", lpdi->lpszDocName ? text::utf16ToUtf8(lpdi->lpszDocName) : ""},
               {"datatype", lpdi->lpszDatatype ? text::utf16ToUtf8(lpdi->lpszDatatype) : ""},
               {"status", "spooling"},
               {"pages", Json::array()}};
  if (!d->writeRecord()) return fail(ERROR_DISK_FULL);
  // Set last: when the job file cannot be written, jobId stays 0 and no document is open.
  d->jobId = id;
  return id;
}

int StartPage(HDC hdc) {
  DrawState* d = drawingFor(hdc, "StartPage");
  if (d == nullptr) return SP_ERROR;
  if (d->jobId <= 0 || d->page) return fail(ERROR_INVALID_PARAMETER);
  const DeviceContext& dc = *detail::findHandleAs<DeviceContext>(hdc);
  Page page;
  page.width = static_cast<uint32_t>(GetDeviceCaps(hdc, HORZRES));
  page.height = static_cast<uint32_t>(GetDeviceCaps(hdc, VERTRES));
  if (page.width == 0 || page.height == 0) return fail(ERROR_INVALID_PARAMETER);
  while (uint64_t(page.width / page.scale) * (page.height / page.scale) > kMaxPageRasterPixels) ++page.scale;
  page.rasterWidth = std::max(1u, page.width / page.scale);
  page.rasterHeight = std::max(1u, page.height / page.scale);
  try {
    // 0xFF in all three channels is white paper. At the pixel limit this takes about 108 MB, so
    // running out of memory is turned into an error code and does not leave the call as an
    // exception.
    page.bgr.assign(size_t(page.rasterWidth) * page.rasterHeight * 3, 0xFF);
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  // The number counts the pages that ended well, so a failed page's number is used again.
  const int number = static_cast<int>(d->record["pages"].size()) + 1;
  page.record = {{"page", number},
                 {"file", d->stem + "-page" + std::to_string(number) + ".png"},
                 {"width", page.width},
                 {"height", page.height},
                 {"dpi", GetDeviceCaps(hdc, LOGPIXELSX)},
                 {"rasterScale", page.scale},
                 {"devMode", devModeJson(dc.mode())},
                 {"draws", Json::array()}};
  d->page = std::move(page);
  return 1;
}

int EndPage(HDC hdc) {
  DrawState* d = drawingFor(hdc, "EndPage");
  if (d == nullptr) {
    // A failed page is not printed.
    if (auto* dc = detail::findHandleAs<DeviceContext>(hdc); dc != nullptr && dc->drawing) dc->drawing->page.reset();
    return SP_ERROR;
  }
  if (d->jobId <= 0 || !d->page) return fail(ERROR_INVALID_PARAMETER);
  // The page is taken out first, so it is closed whatever follows; a failed EndPage cannot be
  // repeated for the same page.
  Page page = std::move(*d->page);
  d->page.reset();
  if (d->cups) {
    const bool landscape = detail::findHandleAs<DeviceContext>(hdc)->mode().dmOrientation == DMORIENT_LANDSCAPE;
    // The raster covers just the printable area, so the offsets tell where on the sheet it starts.
    // They are in device pixels, while width and height count raster pixels; scale links the two.
    spooler::cups::RasterPage raster{.bgr = std::move(page.bgr),
                                     .width = page.rasterWidth,
                                     .height = page.rasterHeight,
                                     .scale = page.scale,
                                     .offsetX = static_cast<uint32_t>(GetDeviceCaps(hdc, PHYSICALOFFSETX)),
                                     .offsetY = static_cast<uint32_t>(GetDeviceCaps(hdc, PHYSICALOFFSETY)),
                                     .landscape = landscape};
    if (!d->cups->addPage(std::move(raster))) return fail(ERROR_GEN_FAILURE);
    d->record["pages"].push_back(page.record);
    return 1;
  }
  const std::string file = page.record["file"].get<std::string>();
  const fsys::path target = d->jobsFolder / file;
  // The PNG is written under a temporary name, measured and then renamed, so the final name
  // appears only when the file is complete and fits the disk limit.
  const fsys::path staged = d->jobsFolder / ("." + file + ".part");
  std::error_code ec;
  if (!encodePage(page, staged)) return fail(ERROR_DISK_FULL);
  const uint64_t bytes = fsys::file_size(staged, ec);
  if (ec || !takeDisk(bytes)) {
    fsys::remove(staged, ec);
    return fail(ERROR_DISK_FULL);
  }
  fsys::rename(staged, target, ec);
  if (ec) {
    fsys::remove(staged, ec);
    return fail(ERROR_DISK_FULL);
  }
  // The record is written after the rename, so the job file on disk does not name a page that is
  // not there yet.
  d->record["pages"].push_back(page.record);
  if (!d->writeRecord()) {
    // The job file must list every page file beside it, and no other.
    d->record["pages"].erase(d->record["pages"].size() - 1);
    fsys::remove(target, ec);
    return fail(ERROR_DISK_FULL);
  }
  return 1;
}

int EndDoc(HDC hdc) {
  DrawState* d = drawingFor(hdc, "EndDoc");
  if (d == nullptr) return SP_ERROR;
  if (d->jobId <= 0) return fail(ERROR_INVALID_PARAMETER);
  if (d->cups) {
    // The job's end is the document's: printed, or the printer's failure.
    std::unique_ptr<spooler::cups::RasterDocument> document = std::move(d->cups);
    // The context is without a document before finish() runs, so neither a failure there nor
    // deleting the context cancels the job again.
    d->page.reset();
    d->jobId = 0;
    return document->finish().printed ? 1 : fail(ERROR_PRINT_CANCELLED);
  }
  // A page that was never ended is not printed.
  return d->finish("completed") ? 1 : fail(ERROR_DISK_FULL);
}

int AbortDoc(HDC hdc) {
  DrawState* d = drawingFor(hdc, "AbortDoc");
  if (d == nullptr) return SP_ERROR;
  if (d->jobId <= 0) return fail(ERROR_INVALID_PARAMETER);
  return d->finish("aborted") ? 1 : fail(ERROR_DISK_FULL);
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  if (detail::faultInjected("CreateRectRgn")) return nullptr;
  auto r = std::make_unique<Region>();
  // Corners may come in either order; sorting the edges keeps a swapped pair from looking empty.
  r->left = std::min(x1, x2);
  r->right = std::max(x1, x2);
  r->top = std::min(y1, y2);
  r->bottom = std::max(y1, y2);
  return detail::registerHandle(std::move(r));
}

int SelectClipRgn(HDC hdc, HRGN hrgn) {
  DrawState* d = drawingFor(hdc, "SelectClipRgn");
  if (d == nullptr) return RGN_ERROR;
  if (hrgn == nullptr) {
    d->clip.reset();
    return SIMPLEREGION;
  }
  const Region* r = detail::findHandleAs<Region>(hrgn);
  if (r == nullptr) return fail(ERROR_INVALID_HANDLE, RGN_ERROR);
  // The region's edges are copied, so the region can be deleted while its clip stays in force.
  d->clip = Box{r->left, r->top, r->right, r->bottom};
  return d->clip->empty() ? NULLREGION : SIMPLEREGION;
}

HDC CreateCompatibleDC(HDC hdc) {
  if (detail::faultInjected("CreateCompatibleDC")) return nullptr;
  if (hdc != nullptr && detail::findHandleAs<detail::DcObject>(hdc) == nullptr)
    return fail(ERROR_INVALID_HANDLE), nullptr;
  auto stock = std::make_unique<GdiBitmap>();
  stock->stock = true;
  // The raw pointer stays good after the move: ownership goes to the registered handle, while the
  // object stays where it is. It is needed because selectedInto can be set only once the context
  // has a handle.
  auto* stockObject = stock.get();
  auto memory = std::make_unique<MemoryContext>();
  memory->stockBitmap = detail::registerHandle(std::move(stock));
  memory->selected = memory->stockBitmap;
  HDC handle = detail::registerHandle(std::move(memory));
  stockObject->selectedInto = handle;
  return handle;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  if (detail::faultInjected("SelectObject")) return nullptr;
  auto* memory = detail::findHandleAs<MemoryContext>(hdc);
  auto* bitmap = detail::findHandleAs<GdiBitmap>(h);
  // Only bitmaps into memory contexts, and a bitmap into one context at a time.
  if (memory == nullptr || bitmap == nullptr || (bitmap->selectedInto != nullptr && bitmap->selectedInto != hdc))
    return fail(ERROR_INVALID_PARAMETER), nullptr;
  HGDIOBJ previous = memory->selected;
  // Released before the new one is marked, so selecting the bitmap that is already selected ends
  // with it still marked.
  if (auto* old = detail::findHandleAs<GdiBitmap>(previous)) old->selectedInto = nullptr;
  bitmap->selectedInto = hdc;
  memory->selected = h;
  return previous;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
  DrawState* d = drawingFor(hdcDest, "StretchBlt");
  if (d == nullptr) return 0;
  auto* memory = detail::findHandleAs<MemoryContext>(hdcSrc);
  GdiBitmap* bitmap = memory ? detail::findHandleAs<GdiBitmap>(memory->selected) : nullptr;
  if (bitmap == nullptr) return fail(ERROR_INVALID_HANDLE, 0);
  // The source rectangle must lie wholly inside the bitmap, checked with 64-bit sums so that large
  // values cannot wrap round. The destination may stick out of the page and is clipped instead.
  if (!d->page || rop != SRCCOPY || wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0 || xSrc < 0 || ySrc < 0 ||
      int64_t(xSrc) + wSrc > bitmap->width || int64_t(ySrc) + hSrc > bitmap->height)
    return fail(ERROR_INVALID_PARAMETER, 0);
  Page& page = *d->page;
  const Box dest{xDest, yDest, static_cast<LONG>(std::min<int64_t>(int64_t(xDest) + wDest, INT32_MAX)),
                 static_cast<LONG>(std::min<int64_t>(int64_t(yDest) + hDest, INT32_MAX))};
  Box visible = intersect(dest, {0, 0, static_cast<LONG>(page.width), static_cast<LONG>(page.height)});
  if (d->clip) visible = intersect(visible, *d->clip);

  if (!visible.empty()) {
    const int64_t k = page.scale;
    SourceRows rows(*bitmap, xSrc, wSrc);
    // Raster pixels whose device pixel (rx * k, ry * k) is visible.
    const int64_t rx0 = (visible.left + k - 1) / k, rx1 = std::min<int64_t>((visible.right + k - 1) / k, page.rasterWidth);
    // Both bounds are rounded up: visible rows from 3 up to but not including 7 give, at scale 2,
    // raster rows 2 and 3, which stand for device rows 4 and 6.
    const int64_t ry0 = (visible.top + k - 1) / k, ry1 = std::min<int64_t>((visible.bottom + k - 1) / k, page.rasterHeight);
    std::vector<int> columns;
    // The nearest source column for each raster pixel is worked out once for all rows. With scale
    // 2, xDest 100, wDest 400 and wSrc 200, raster column 60 is device pixel 120 and takes column
    // (120 - 100) * 200 / 400 = 10, counted from xSrc because SourceRows starts there.
    for (int64_t rx = rx0; rx < rx1; ++rx) columns.push_back(static_cast<int>((rx * k - xDest) * wSrc / wDest));
    for (int64_t ry = ry0; ry < ry1; ++ry) {
      // Unlike the columns, the row is given in bitmap coordinates, as row() expects, so ySrc is
      // added.
      const int sy = static_cast<int>(ySrc + (ry * k - yDest) * hSrc / hDest);
      const uint8_t* src = rows.row(sy);
      if (src == nullptr) return fail(ERROR_INVALID_DATA, 0);
      uint8_t* out = &page.bgr[(size_t(ry) * page.rasterWidth + size_t(rx0)) * 3];
      for (int sx : columns) {
        std::memcpy(out, src + size_t(sx) * 3, 3);
        out += 3;
      }
    }
  }
  // The draw is logged with its unclipped destination, even when the clip or the page edge left
  // nothing visible.
  page.record["draws"].push_back({{"call", "StretchBlt"},
                                  {"dest", boxJson(dest)},
                                  {"source", Json::array({xSrc, ySrc, wSrc, hSrc})},
                                  {"bitmap", Json::array({bitmap->width, bitmap->height})},
                                  {"clip", d->clip ? boxJson(*d->clip) : Json()},
                                  {"stretchMode", d->stretchMode}});
  return 1;
}

BOOL DeleteObject(HGDIOBJ ho) {
  if (detail::faultInjected("DeleteObject")) return 0;
  if (auto* bitmap = detail::findHandleAs<GdiBitmap>(ho)) {
    if (bitmap->stock) return 1;  // its memory context deletes it
    // A selected bitmap is refused, because its context still refers to it by handle.
    if (bitmap->selectedInto != nullptr) return fail(ERROR_INVALID_PARAMETER, 0);
    return detail::closeHandle(ho) ? 1 : 0;
  }
  if (detail::findHandleAs<Region>(ho) != nullptr) return detail::closeHandle(ho) ? 1 : 0;
  return fail(ERROR_INVALID_HANDLE, 0);
}

}  // namespace platform::win32
