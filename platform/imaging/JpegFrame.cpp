/*
 * Presents a JPEG file as a Frame of Bgr24 rows that can be decoded more than once.
 * openJpegFrame() reads the header, refuses an empty size and collects the colour details, then
 * hands the same reader to the frame. From there restart() starts decoding, and rows are read or
 * skipped in order.
 */
#include "platform/imaging/Decoder.h"
#include "platform/imaging/JpegCodec.h"

namespace platform::imaging {

namespace {

class JpegFrame : public Frame {
 public:
  // The base class is initialised before the members, so the size is read through reader while it
  // still owns the object.
  JpegFrame(std::string path, std::unique_ptr<JpegReader> reader, Description description)
      : Frame(reader->width(), reader->height(), PixelFormat::Bgr24, std::move(description)),
        path_(std::move(path)),
        reader_(std::move(reader)) {}

 protected:
  HResult restart() override {
    // The reader that read the header on opening serves the first pass.
    if (!fresh_) {
      // A later pass reads the file again from its path; a size that differs from the first
      // header's is refused, because the frame's width and height are already fixed.
      if (!reader_->open(path_)) return kFileNotFound;
      if (reader_->readHeader() != JpegReader::Header::Ok) return kBadHeader;
      if (reader_->width() != width_ || reader_->height() != height_) return kBadImage;
    }
    fresh_ = false;
    return reader_->start(JpegReader::Output::Bgr) ? kOk : kBadImage;
  }

  HResult readRow(uint8_t* row) override { return reader_->readRow(row) ? kOk : failure(); }

  HResult skipRows(uint32_t count) override { return reader_->skipRows(count) ? kOk : failure(); }

  HResult failure() const { return reader_->truncated() ? kStreamRead : kBadImage; }

 private:
  std::string path_;
  std::unique_ptr<JpegReader> reader_;
  bool fresh_ = true;
};

}  // namespace

HResult openJpegFrame(const std::string& path, std::shared_ptr<Frame>& frame) {
  auto reader = std::make_unique<JpegReader>();
  if (!reader->open(path)) return kFileNotFound;
  if (reader->readHeader(true) != JpegReader::Header::Ok) return kBadHeader;
  if (reader->width() == 0 || reader->height() == 0) return kBadHeader;
  Frame::Description description;
  description.profile = reader->iccProfile();
  if (auto colorSpace = reader->exifColorSpace()) {
    description.hasExifColorSpace = true;
    description.exifColorSpace = *colorSpace;
  }
  frame = std::make_shared<JpegFrame>(path, std::move(reader), std::move(description));
  return kOk;
}

}  // namespace platform::imaging
