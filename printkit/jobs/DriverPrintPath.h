#pragma once
// The driver print path: one execution of a job drawn page by page on a
// printer device context, each print image stretched onto a page of its own,
// the rendering left to the driver. The document is opened by the part that
// starts a print and closed by the one that ends it, by a failure, a cancel,
// or a split (another copies count, or the split threshold of bitmap bytes).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win32/WinGdi.h"
#include "printkit/jobs/PrintJob.h"

namespace orvane::sdk::rendering::jobs {

// "1" for the 64-bit architectures (x86-64, Itanium and ARM64), "0" for any other.
std::string GetNativeArchitectureCode();

class DriverPrintPath {
 public:
  using ArchitectureCode = std::function<std::string()>;
  explicit DriverPrintPath(ArchitectureCode architectureCode = GetNativeArchitectureCode);
  // Aborts a document that a split print left open.
  ~DriverPrintPath();
  DriverPrintPath(const DriverPrintPath&) = delete;
  DriverPrintPath& operator=(const DriverPrintPath&) = delete;

  // Prints one part of `job` (or aborts the open document when the job is
  // cancelled) and answers the job status answer.
  JobRun startDriverPrint(CPrintJob& job, const std::string& langCode);

  // Whether a document is open, waiting for the next part of a split print.
  bool documentOpen() const { return documentId_ > 0; }
  // Gives up the document a split print left open (the SDK's termination).
  void abortDocument();

 private:
  // The printable area in device pixels and the scale from the base resolution.
  struct PageArea {
    int horzRes = 0, vertRes = 0;
    double sx = 1, sy = 1;
  };
  // Opens or resets the document and draws the part's pages; the failure text, or empty.
  std::string drawPart(CPrintJob& job, int32_t copies);
  std::string drawPage(const CPrintJob& job, const std::string& path, platform::win32::HRGN clip,
                       const PageArea& area);
  bool closeDocument();

  ArchitectureCode architectureCode_;
  // One driver document at a time.
  platform::win32::HDC dc_ = nullptr;
  int documentId_ = 0;
  int32_t lastCopies_ = 0;
  uint64_t bytesDrawn_ = 0;
  uint64_t lastPageBytes_ = 0;
};

}  // namespace orvane::sdk::rendering::jobs
