#pragma once
// The driver print path's pages as the one document of one CUPS job: all
// pages go in the one document (a second document of a job is lost by some
// printers) in the order they were drawn (CUPS passes raster as sent, where
// it reverses a PDF's pages for a face-up bin), and each page is padded
// from its printable area to the whole sheet at the resolution the device
// lists; a landscape page is turned onto the sheet. The document is PWG
// raster, which every driverless printer takes; a job of one page, a
// fitted photo, goes as a JPEG of its sheet where the printer takes JPEG,
// a fraction of the raster's bytes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler/CupsJob.h"

typedef struct _cups_raster_s cups_raster_t;

namespace platform::spooler::cups {

struct RasterPage {
  // The printable area's pixels: BGR, `width` x `height` raster pixels, top
  // row first; each raster pixel is `scale` device pixels square.
  std::vector<uint8_t> bgr;
  uint32_t width = 0, height = 0, scale = 1;
  // Where the printable area lies on the page, in device pixels.
  uint32_t offsetX = 0, offsetY = 0;
  // A landscape page: drawn across the sheet, it is turned a quarter
  // counter-clockwise onto it (its top along the sheet's left edge), as
  // printer drivers turn landscape pages.
  bool landscape = false;
};

class RasterDocument {
 public:
  ~RasterDocument();
  RasterDocument(const RasterDocument&) = delete;
  RasterDocument& operator=(const RasterDocument&) = delete;

  // Starts the job on `paper` at `dpi`; null with the failure when the
  // printer does not take the paper, the format or the job.
  static std::unique_ptr<RasterDocument> start(const PrinterRecord& printer, const std::string& title,
                                               const JobPaper& paper, int dpi, int copies, StartFailure& failure,
                                               std::string& why);
  int jobId() const { return job_->id(); }
  // The sheet's size in device pixels.
  uint32_t sheetWidth() const;
  uint32_t sheetHeight() const;
  // Takes the next page. The first is kept until a second comes (then the
  // raster document begins) or the document ends.
  bool addPage(RasterPage page);
  // Ends the document and follows the job to its end (CupsJob::finish).
  JobEnd finish();
  void cancel();

 private:
  RasterDocument() = default;
  bool beginRaster();
  bool writeRaster(const RasterPage& page);
  bool writeJpeg(const RasterPage& page);
  // The sheet's row y of a page, as RGB.
  void sheetRow(const RasterPage& page, uint32_t y, std::vector<uint8_t>& row) const;

  std::unique_ptr<CupsJob> job_;
  cups_raster_t* raster_ = nullptr;
  struct Header;
  std::unique_ptr<Header> header_;
  std::optional<RasterPage> first_;  // kept until the document's format is known
  bool failed_ = false;
};

}  // namespace platform::spooler::cups
