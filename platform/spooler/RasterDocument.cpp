/*
 * Sends a print job's pages to a CUPS queue and settles the format as late as it can. start()
 * creates the job, the first addPage() only keeps its page, and a second one opens the raster
 * stream and writes both in order. finish() closes that stream or, when none was opened, picks
 * JPEG or raster for what is kept. Both writers draw through sheetRow(), so either format shows
 * the same sheet. A failed write sets failed_, after which addPage() refuses pages and finish()
 * cancels the job.
 */
#include "platform/spooler/RasterDocument.h"

#include <cups/raster.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/imaging/JpegCodec.h"

namespace platform::spooler::cups {

// Defined here so that the class's header does not need the CUPS raster header.
struct RasterDocument::Header {
  cups_page_header2_t page{};
};

namespace {

constexpr const char* kRaster = "image/pwg-raster";
constexpr const char* kJpeg = "image/jpeg";
// A photo's sheet: fine enough that the JPEG's loss does not show in print.
constexpr int kJpegQuality = 95;

// Answers the full size or -1, never a short count, so CUPS sees a write either as done or as
// failed.
ssize_t writeToJob(void* context, unsigned char* bytes, size_t size) {
  return static_cast<CupsJob*>(context)->write(bytes, size) ? static_cast<ssize_t>(size) : -1;
}

}  // namespace

RasterDocument::~RasterDocument() {
  // The stream's callback points at job_, which is still alive here because members are destroyed
  // after this body.
  if (raster_ != nullptr) cupsRasterClose(raster_);
}

std::unique_ptr<RasterDocument> RasterDocument::start(const PrinterRecord& printer, const std::string& title,
                                                      const JobPaper& paper, int dpi, int copies,
                                                      StartFailure& failure, std::string& why) {
  pwg_media_t* media = pwgMediaForPWG(paper.name.c_str());
  if (media == nullptr) {
    failure = StartFailure::PaperRefused;
    why = "no such paper: " + paper.name;
    return nullptr;
  }
  auto document = std::unique_ptr<RasterDocument>(new RasterDocument);
  document->header_ = std::make_unique<Header>();
  // "srgb_8" means three bytes a pixel, which sheetRow() relies on: a sheet 2976 pixels wide has
  // rows of 8928 bytes.
  if (!cupsRasterInitPWGHeader(&document->header_->page, media, "srgb_8", dpi, dpi, "one-sided", nullptr)) {
    failure = StartFailure::Refused;
    why = "no raster page of this paper and resolution";
    return nullptr;
  }
  JobOptions options = {{"printer-resolution", std::to_string(dpi) + "dpi"}};
  if (copies > 1) options.emplace_back("copies", std::to_string(copies));
  // Raster is what any page count falls back to, so the queue must take it.
  document->job_ = CupsJob::create(printer, title, kRaster, options, failure, why, &paper);
  if (!document->job_) return nullptr;
  return document;
}

uint32_t RasterDocument::sheetWidth() const { return header_->page.cupsWidth; }
uint32_t RasterDocument::sheetHeight() const { return header_->page.cupsHeight; }

// Whitens the row, then copies in what the printable area covers; the margins stay white. The row
// must already hold three bytes for each sheet pixel, as it is not resized here.
void RasterDocument::sheetRow(const RasterPage& page, uint32_t y, std::vector<uint8_t>& row) const {
  const uint32_t width = header_->page.cupsWidth, height = header_->page.cupsHeight;
  // A scale of 0 would divide by zero below.
  const uint32_t scale = std::max(1u, page.scale);
  std::fill(row.begin(), row.end(), 0xFF);
  const auto put = [](uint8_t* to, const uint8_t* bgr) {
    to[0] = bgr[2];
    to[1] = bgr[1];
    to[2] = bgr[0];
  };
  if (page.landscape) {
    // Sheet row y is the page's column height-1-y; sheet column x its row x.
    const uint32_t across = height - 1 - y;
    // The offset is compared first because the unsigned subtraction would wrap. With height 100,
    // offsetX 10 and scale 2, sheet row 85 is page column 14, which is raster column 2.
    if (across < page.offsetX || (across - page.offsetX) / scale >= page.width) return;
    const size_t column = (across - page.offsetX) / scale;
    // The turned page's top lies along the sheet's left edge, so its top offset is counted from
    // the left here.
    for (uint32_t x = page.offsetY; x < width; ++x) {
      const uint32_t source = (x - page.offsetY) / scale;
      if (source >= page.height) break;
      put(&row[size_t(x) * 3], page.bgr.data() + (size_t(source) * page.width + column) * 3);
    }
    return;
  }
  if (y < page.offsetY || (y - page.offsetY) / scale >= page.height) return;
  // One raster row serves `scale` sheet rows: with offsetY 10 and scale 2, sheet rows 10 and 11
  // both read raster row 0.
  const uint8_t* from = page.bgr.data() + size_t((y - page.offsetY) / scale) * page.width * 3;
  for (uint32_t x = page.offsetX; x < width; ++x) {
    const uint32_t source = (x - page.offsetX) / scale;
    if (source >= page.width) break;
    put(&row[size_t(x) * 3], from + size_t(source) * 3);
  }
}

bool RasterDocument::beginRaster() {
  std::string why;
  // The document must be started first, because opening the stream already writes the raster's
  // leading sync word into the job.
  if (!job_->startDocument(kRaster, why)) return false;
  raster_ = cupsRasterOpenIO(writeToJob, job_.get(), CUPS_RASTER_WRITE_PWG);
  return raster_ != nullptr;
}

bool RasterDocument::writeRaster(const RasterPage& page) {
  cups_page_header2_t header = header_->page;
  if (!cupsRasterWriteHeader2(raster_, &header)) return false;
  std::vector<uint8_t> row(header.cupsBytesPerLine, 0xFF);
  // Blank rows are written too: a reader counts cupsHeight rows before it looks for the next
  // page's header.
  for (uint32_t y = 0; y < header.cupsHeight; ++y) {
    sheetRow(page, y, row);
    if (cupsRasterWritePixels(raster_, row.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine) return false;
  }
  return true;
}

// Usable only while no raster stream is open, since the job's one document holds one format. Rows
// go out as they are drawn, so no second full-size image is built.
bool RasterDocument::writeJpeg(const RasterPage& page) {
  std::string why;
  if (!job_->startDocument(kJpeg, why)) return false;
  imaging::JpegWriter writer;
  const auto sink = [this](const uint8_t* data, size_t size) { return job_->write(data, size); };
  const uint32_t width = header_->page.cupsWidth, height = header_->page.cupsHeight;
  if (!writer.start(sink, width, height, 2, 2, kJpegQuality)) return false;
  std::vector<uint8_t> row(size_t(width) * 3, 0xFF);
  for (uint32_t y = 0; y < height; ++y) {
    sheetRow(page, y, row);
    if (!writer.writeRow(row.data())) return false;
  }
  return writer.finish();
}

bool RasterDocument::addPage(RasterPage page) {
  if (failed_) return false;
  if (raster_ == nullptr && !first_) {
    first_ = std::move(page);
    return true;
  }
  if (raster_ == nullptr) {
    // The kept page goes out before the new one, to hold the drawing order.
    if (!beginRaster() || !writeRaster(*first_)) return failed_ = true, false;
    first_.reset();
  }
  if (!writeRaster(page)) return failed_ = true, false;
  return true;
}

JobEnd RasterDocument::finish() {
  // A job without pages goes as a raster document that holds no page.
  if (!failed_ && raster_ == nullptr) {
    // One page, or none: the sheet as a JPEG where the printer takes it.
    const bool sent = first_ && job_->takes(kJpeg) ? writeJpeg(*first_)
                                                   : beginRaster() && (!first_ || writeRaster(*first_));
    if (!sent) failed_ = true;
    first_.reset();
  }
  // Closed before the job is finished or cancelled, since the stream writes into the job; the null
  // then keeps the destructor from closing it again.
  if (raster_ != nullptr) cupsRasterClose(raster_);
  raster_ = nullptr;
  if (failed_) {
    job_->cancel();
    return {false, "the pages could not be sent to the printer"};
  }
  return job_->finish();
}

void RasterDocument::cancel() {
  if (raster_ != nullptr) cupsRasterClose(raster_);
  raster_ = nullptr;
  first_.reset();
  job_->cancel();
}

}  // namespace platform::spooler::cups
