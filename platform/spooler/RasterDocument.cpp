#include "platform/spooler/RasterDocument.h"

#include <cups/raster.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::spooler::cups {

struct RasterDocument::Header {
  cups_page_header2_t page{};
};

namespace {

ssize_t writeToJob(void* context, unsigned char* bytes, size_t size) {
  return static_cast<CupsJob*>(context)->write(bytes, size) ? static_cast<ssize_t>(size) : -1;
}

}  // namespace

RasterDocument::~RasterDocument() {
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
  if (!cupsRasterInitPWGHeader(&document->header_->page, media, "srgb_8", dpi, dpi, "one-sided", nullptr)) {
    failure = StartFailure::Refused;
    why = "no raster page of this paper and resolution";
    return nullptr;
  }
  JobOptions options = {{"printer-resolution", std::to_string(dpi) + "dpi"}};
  if (copies > 1) options.emplace_back("copies", std::to_string(copies));
  document->job_ = CupsJob::start(printer, title, "image/pwg-raster", options, failure, why, &paper);
  if (!document->job_) return nullptr;
  document->raster_ = cupsRasterOpenIO(writeToJob, document->job_.get(), CUPS_RASTER_WRITE_PWG);
  if (document->raster_ == nullptr) {
    failure = StartFailure::Refused;
    why = "the raster document cannot begin";
    return nullptr;
  }
  return document;
}

uint32_t RasterDocument::sheetWidth() const { return header_->page.cupsWidth; }
uint32_t RasterDocument::sheetHeight() const { return header_->page.cupsHeight; }

bool RasterDocument::addPage(const RasterPage& page) {
  if (failed_ || raster_ == nullptr) return false;
  cups_page_header2_t header = header_->page;
  if (!cupsRasterWriteHeader2(raster_, &header)) return failed_ = true, false;
  const uint32_t width = header.cupsWidth, height = header.cupsHeight;
  const uint32_t scale = std::max(1u, page.scale);
  std::vector<uint8_t> row(header.cupsBytesPerLine, 0xFF);
  const auto put = [](uint8_t* to, const uint8_t* bgr) {
    to[0] = bgr[2];
    to[1] = bgr[1];
    to[2] = bgr[0];
  };
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0xFF);
    if (page.landscape) {
      // Sheet row y is the page's column height-1-y; sheet column x its row x.
      const uint32_t across = height - 1 - y;
      if (across >= page.offsetX && (across - page.offsetX) / scale < page.width) {
        const size_t column = (across - page.offsetX) / scale;
        for (uint32_t x = page.offsetY; x < width; ++x) {
          const uint32_t source = (x - page.offsetY) / scale;
          if (source >= page.height) break;
          put(&row[size_t(x) * 3], page.bgr + (size_t(source) * page.width + column) * 3);
        }
      }
    } else if (y >= page.offsetY && (y - page.offsetY) / scale < page.height) {
      const uint8_t* from = page.bgr + size_t((y - page.offsetY) / scale) * page.width * 3;
      for (uint32_t x = page.offsetX; x < width; ++x) {
        const uint32_t source = (x - page.offsetX) / scale;
        if (source >= page.width) break;
        put(&row[size_t(x) * 3], from + size_t(source) * 3);
      }
    }
    if (cupsRasterWritePixels(raster_, row.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine)
      return failed_ = true, false;
  }
  return true;
}

JobEnd RasterDocument::finish() {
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
  job_->cancel();
}

}  // namespace platform::spooler::cups
