/*
 * Prints page images through a GDI printer device context, one part of a job per call.
 * startDriverPrint decides about cancelling and splitting, drawPart opens or continues the
 * document, and drawPage scales each image onto a page of its own. The device context, document id
 * and byte counts outlive a call, so a successful part without endJob leaves the document open for
 * the next one. Failures travel up as texts, and a failed part closes the document.
 */
#include "printkit/jobs/DriverPrintPath.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/text/Utf.h"
#include "platform/win32/WinGdiPlus.h"
#include "platform/win32/WinSystem.h"
#include "platform/win32/WinTypes.h"
#include "printkit/base/ApplicationContext.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/jobs/JobStatus.h"

namespace {
constexpr const char* kLogSource = "job\\PrintJob";
}

namespace orvane::sdk::rendering::jobs {

namespace w32 = ::platform::win32;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPathName = "CPrintJob::startDriverPrint";
// A document name keeps at most this many bytes, cut at a whole character.
constexpr size_t kMaxDocumentNameBytes = 259;

std::string DocumentName(const CPrintJob& job) {
  std::string name = job.option.jobName;
  if (name.empty() && !job.imagePaths.empty()) util::PathUtil::GetFileBaseName(job.imagePaths.front(), name);
  if (name.size() > kMaxDocumentNameBytes) {
    // A three-byte character at bytes 258 to 260 makes byte 259 a continuation byte, so the cut
    // steps back to 258 and the whole character is dropped.
    size_t cut = kMaxDocumentNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

// Without a DEVMODE the job counts as one copy.
int32_t CopiesOf(const CPrintJob& job) {
  return job.driverValues.devMode ? job.driverValues.devMode->dmCopies : 1;
}

// The marker that makes pages fill the printable area counts only in the
// SDK's own folders: a file in a folder the caller chose must not change
// what is printed.
bool ShrinkMarkerApplies(const std::string& imagePath) {
  const std::string base = CApplicationContext::getInstance().getBasePath();
  if (base.empty()) return false;
  std::error_code ec;
  // Both paths are resolved first, so that links and ".." parts cannot make an outside folder look
  // like one inside.
  const fs::path folder = fs::weakly_canonical(fs::path(imagePath).parent_path(), ec);
  if (ec) return false;
  const fs::path root = fs::weakly_canonical(fs::path(base), ec);
  if (ec) return false;
  const fs::path inside = folder.lexically_relative(root);
  // The relative path is empty when the two have no common root and starts with ".." when the
  // folder lies outside; the root itself gives "." and is accepted.
  if (inside.empty() || *inside.begin() == "..") return false;
  return fs::is_regular_file(folder / "shrinkOutputImagePixels", ec);
}

// Every image must open before a document is started for them.
bool ImagesOpen(const CPrintJob& job) {
  for (const std::string& path : job.imagePaths) {
    // Each bitmap is released at once, so this check holds only one at a time; drawPage loads the
    // file again.
    w32::GpBitmap* bitmap = nullptr;
    if (w32::GdipCreateBitmapFromFile(platform::text::utf8ToUtf16(path).c_str(), &bitmap) != w32::Ok) return false;
    w32::GdipDisposeImage(w32::asImage(bitmap));
  }
  return true;
}

// A drawing handle of one part, given back when its owner goes (owners go in
// the reverse order of their making); a failure to give it back is logged.
class GdiHandle {
 public:
  using Release = w32::BOOL (*)(void*);
  GdiHandle(void* handle, Release release, const char* failure)
      : handle_(handle), release_(release), failure_(failure) {}
  ~GdiHandle() {
    if (handle_ != nullptr && !release_(handle_)) KREL_LOG(kError, "CPrintJob::startDriverPrint : %s", failure_);
  }
  GdiHandle(const GdiHandle&) = delete;
  GdiHandle& operator=(const GdiHandle&) = delete;
  void* get() const { return handle_; }

 private:
  void* handle_;
  Release release_;
  const char* failure_;
};

// The bitmap of a page's image file; null when the file does not load.
class PageBitmap {
 public:
  explicit PageBitmap(const std::string& path) {
    if (w32::GdipCreateBitmapFromFile(platform::text::utf8ToUtf16(path).c_str(), &bitmap_) != w32::Ok) bitmap_ = nullptr;
  }
  ~PageBitmap() {
    if (bitmap_ != nullptr) w32::GdipDisposeImage(w32::asImage(bitmap_));
  }
  PageBitmap(const PageBitmap&) = delete;
  PageBitmap& operator=(const PageBitmap&) = delete;
  w32::GpBitmap* get() const { return bitmap_; }

 private:
  w32::GpBitmap* bitmap_ = nullptr;
};

// A bitmap selected into a memory device context, the previous object put
// back when it goes.
class Selection {
 public:
  Selection(w32::HDC dc, w32::HGDIOBJ object) : dc_(dc), previous_(w32::SelectObject(dc, object)) {}
  ~Selection() {
    // A null previous object means nothing was selected, so there is nothing to put back.
    if (previous_ != nullptr && w32::SelectObject(dc_, previous_) == nullptr)
      KREL_LOG(kError, "CPrintJob::startDriverPrint : SelectObject error");
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  bool selected() const { return previous_ != nullptr; }

 private:
  w32::HDC dc_;
  w32::HGDIOBJ previous_;
};

}  // namespace

std::string GetNativeArchitectureCode() {
  w32::SYSTEM_INFO info{};
  w32::GetNativeSystemInfo(&info);
  const w32::WORD a = info.wProcessorArchitecture;
  return a == w32::PROCESSOR_ARCHITECTURE_AMD64 || a == w32::PROCESSOR_ARCHITECTURE_IA64 ||
                 a == w32::PROCESSOR_ARCHITECTURE_ARM64
             ? "1"
             : "0";
}

DriverPrintPath::DriverPrintPath(ArchitectureCode architectureCode) : architectureCode_(std::move(architectureCode)) {}

DriverPrintPath::~DriverPrintPath() { abortDocument(); }

// Drops the document and its device context, and clears the fields that mark them open. Without a
// device context it does nothing, so a second call or the destructor finds no work left.
void DriverPrintPath::abortDocument() {
  if (dc_ == nullptr) return;
  if (documentId_ > 0) {
    KREL_LOG(kInfo, "AbortDoc");
    if (w32::AbortDoc(dc_) == w32::SP_ERROR) KREL_LOG(kError, "AbortDoc error(%ld)", long(w32::GetLastError()));
  }
  w32::DeleteDC(dc_);
  dc_ = nullptr;
  documentId_ = 0;
  lastCopies_ = 0;
}

// Ends the document so that the spooler can print it, then lets the device context go. Only a
// failing EndDoc makes the answer false; with nothing open it answers true.
bool DriverPrintPath::closeDocument() {
  bool ok = true;
  if (documentId_ > 0) {
    KREL_LOG(kTrace, "EndDoc");
    if (w32::EndDoc(dc_) <= 0) {
      KREL_LOG(kError, "CPrintJob::startDriverPrint : EndDoc error");
      ok = false;
    }
  }
  if (dc_ != nullptr) {
    KREL_LOG(kTrace, "DeleteDC");
    if (!w32::DeleteDC(dc_)) KREL_LOG(kError, "CPrintJob::startDriverPrint : DeleteDC error");
  }
  documentId_ = 0;
  dc_ = nullptr;
  lastCopies_ = 0;
  return ok;
}

JobRun DriverPrintPath::startDriverPrint(CPrintJob& job, const std::string& langCode) {
  if (job.cancelRequested) {
    if (dc_ != nullptr) {
      KREL_LOG(kInfo, "AbortDoc");
      if (w32::AbortDoc(dc_) == w32::SP_ERROR) {
        KREL_LOG(kError, "AbortDoc error(%ld)", long(w32::GetLastError()));
      } else {
        documentId_ = 0;  // aborted: there is no document left to end
      }
    }
    closeDocument();
    return MakeJobStatusAnswer(job, false, "cancelPrint", langCode, kPathName);
  }

  CPrintJobOption& option = job.option;
  const int32_t copies = CopiesOf(job);
  // The last page's size stands in for the next one's. With pages of 4960 × 7016 × 4 = 139197440
  // bytes and a threshold of 500000000, two drawn pages plus one give 417592320 and the document
  // goes on; three plus one give 556789760 and a new one starts. A changed copy count also splits,
  // while a lastCopies_ of 0 means there is no count to compare with.
  if ((lastCopies_ != 0 && lastCopies_ != copies) || bytesDrawn_ + lastPageBytes_ >= job.splitJobThreshold) {
    KREL_LOG(kTrace, "splitJob --> EndDoc & StartJob:true");
    closeDocument();
    option.startJob = true;
  }
  // Set after closeDocument, which clears it.
  lastCopies_ = copies;

  const std::string failure = drawPart(job, copies);
  // Tested before the text, because drawPart also answers an empty one when it stops for a cancel.
  if (job.cancelRequested) {
    // Stopped between pages: the pages drawn so far are not printed.
    abortDocument();
    return MakeJobStatusAnswer(job, false, "cancelPrint", langCode, kPathName);
  }
  bool success = failure.empty();
  // closeDocument stands first so that it runs even after a failure; the other order would skip it
  // and leave the document open.
  if (option.endJob || !success) success = closeDocument() && success;
  return MakeJobStatusAnswer(job, success, failure, langCode, kPathName);
}

std::string DriverPrintPath::drawPart(CPrintJob& job, int32_t copies) {
  const CPrintJobOption& option = job.option;
  const w32::DEVMODEW* devMode = job.driverValues.devMode.get();
  if (option.startJob) {
    // A split print left unfinished must not stay open at the spooler.
    if (dc_ != nullptr) abortDocument();
    // Repeated because abortDocument may just have cleared it.
    lastCopies_ = copies;
    job.printingPage = 1;
    documentId_ = 0;
    bytesDrawn_ = 0;
    lastPageBytes_ = 0;
  }
  if (!ImagesOpen(job)) return "image load error";
  if (option.startJob) {
    KREL_LOG(kTrace, "CreateDCW");
    dc_ = w32::CreateDCW(u"WINSPOOL", platform::text::utf8ToUtf16(job.printerNameOfDriver).c_str(), nullptr, devMode);
    if (dc_ == nullptr) return "CreateDCW error";
  } else {
    KREL_LOG(kTrace, "ResetDCW");
    // With no DEVMODE the context is kept as it is; a missing context stays null and fails on the
    // next line.
    w32::HDC reset = dc_ != nullptr && devMode != nullptr ? w32::ResetDCW(dc_, devMode) : dc_;
    if (reset == nullptr) return "ResetDC error";
    dc_ = reset;
  }
  // MM_TEXT makes one logical unit one device pixel, so the offsets and sizes used for drawing are
  // pixels.
  if (w32::SetMapMode(dc_, w32::MM_TEXT) == 0) return "SetMapMode error";
  if (w32::SetStretchBltMode(dc_, w32::COLORONCOLOR) == 0) return "SetStretchBltMode error";
  if (option.startJob) {
    // `info` only points at this text, so it must live until StartDocW returns.
    const std::u16string name = platform::text::utf8ToUtf16(DocumentName(job));
    w32::DOCINFOW info{static_cast<int>(sizeof(w32::DOCINFOW)), name.c_str(), nullptr, nullptr, 0};
    KREL_LOG(kTrace, "StartDoc");
    documentId_ = w32::StartDocW(dc_, &info);
  }
  if (documentId_ <= 0) {
    documentId_ = 0;
    return "StartDoc error";
  }

  PageArea area;
  area.vertRes = w32::GetDeviceCaps(dc_, w32::VERTRES);
  area.horzRes = w32::GetDeviceCaps(dc_, w32::HORZRES);
  const GdiHandle clip(w32::CreateRectRgn(0, 0, area.horzRes, area.vertRes), w32::DeleteObject, "DeleteObject error");
  if (clip.get() == nullptr) return "CreateRectRgn error";

  const auto [dpiX, dpiY] = job.driverValues.resolution;
  if (dpiX == -1 || dpiY == -1) return "getDpi error";
  KREL_LOG(kTrace, "current DPI x : %d, y : %d", dpiX, dpiY);
  // At 1200 dpi the factor is 1200 / 600 = 2, or 4 with the base of 300, so an image 1000 pixels
  // wide covers 2000 or 4000 device pixels.
  const int base = job.isVirtual && architectureCode_() == "0" ? 300 : 600;
  KREL_LOG(kTrace, "current DPI default : %d", base);
  area.sx = double(dpiX) / base;
  area.sy = double(dpiY) / base;

  for (const std::string& path : job.imagePaths) {
    // A cancel from another thread stops the job here, between pages.
    if (job.cancelRequested) return {};
    const std::string failure = drawPage(job, path, clip.get(), area);
    if (!failure.empty()) return failure;
  }
  return {};
}

// Draws one image as one page. A text returned here ends the part, and startDriverPrint then
// closes the document, or aborts it after a cancel.
std::string DriverPrintPath::drawPage(const CPrintJob& job, const std::string& path, w32::HRGN clip,
                                      const PageArea& area) {
  const PageBitmap bitmap(path);
  if (bitmap.get() == nullptr) return "image load error";
  w32::UINT w = 0, h = 0;
  w32::GdipGetImageWidth(w32::asImage(bitmap.get()), &w);
  w32::GdipGetImageHeight(w32::asImage(bitmap.get()), &h);
  KREL_LOG(kTrace, "imageSize : %d x %d", int(w), int(h));

  const int x = int(job.driverValues.pageOffset.first * area.sx);
  const int y = int(job.driverValues.pageOffset.second * area.sy);
  int destWidth = int(w * area.sx), destHeight = int(h * area.sy);
  if (ShrinkMarkerApplies(path)) {
    // Both sides come from the printable area alone, so the image's own proportions are not kept.
    destWidth = int(area.horzRes * area.sx);
    destHeight = int(area.vertRes * area.sy);
    KREL_LOG(kTrace,
             "shrinkOutputImagePixels Exists --> destSize.Width:%d, destSize.Height:%d, writeSize.Width:%d, "
             "writeSize.Height:%d",
             destWidth, destHeight, int(w), int(h));
  }

  KREL_LOG(kTrace, "StartPage");
  if (w32::StartPage(dc_) < 1) return "StartPage error";
  if (w32::SelectClipRgn(dc_, clip) == w32::RGN_ERROR) return "SelectClipRgn error";
  const GdiHandle memory(w32::CreateCompatibleDC(dc_), w32::DeleteDC, "DeleteDC error");
  if (memory.get() == nullptr) return "CreateCompatibleDC error";
  w32::HBITMAP made = nullptr;
  // Transparent parts are put on opaque white, the ARGB value given last.
  if (w32::GdipCreateHBITMAPFromBitmap(bitmap.get(), &made, 0xFFFFFFFF) != w32::Ok) made = nullptr;
  const GdiHandle hbitmap(made, w32::DeleteObject, "DeleteObject error");
  if (hbitmap.get() == nullptr) return "GetHBITMAP error";
  // Made last and therefore undone first: the bitmap must leave the memory context before
  // `hbitmap` deletes it, and `memory` goes after both.
  const Selection selection(memory.get(), hbitmap.get());
  if (!selection.selected()) return "SelectObject error";

  // Counts source pixels at four bytes each, widened before multiplying, whatever the size on
  // paper; startDriverPrint compares the sum with the split threshold before the next part.
  lastPageBytes_ = uint64_t(w) * h * 4;
  bytesDrawn_ += lastPageBytes_;
  KREL_LOG(kTrace, "offsets.X      :%d  offsets.Y       :%d", x, y);
  KREL_LOG(kTrace, "destSize.Width :%d  destSize.Height :%d", destWidth, destHeight);
  KREL_LOG(kTrace, "writeSize.Width:%d, writeSize.Height:%d", int(w), int(h));
  KREL_LOG(kTrace, "StretchBlt(%lu Byte) total:%lu Byte", static_cast<unsigned long>(lastPageBytes_),
           static_cast<unsigned long>(bytesDrawn_));
  if (!w32::StretchBlt(dc_, x, y, destWidth, destHeight, memory.get(), 0, 0, int(w), int(h), w32::SRCCOPY))
    return "StretchBlt error";
  KREL_LOG(kTrace, "SelectClipRgn delete");
  // `clip` itself stays alive in drawPart for the pages that follow.
  if (w32::SelectClipRgn(dc_, nullptr) == w32::RGN_ERROR) return "SelectClipRgn delete error";
  KREL_LOG(kTrace, "EndPage");
  if (w32::EndPage(dc_) <= 0) return "EndPage error";
  return {};
}

}  // namespace orvane::sdk::rendering::jobs
