#pragma once
// Decoders of image files: JPEG (baseline and progressive), PNG (every colour
// type and depth) and BMP (24 and 32 bits, either row order). The format is
// told by the file's first bytes, never by its name. A frame decodes only the
// rows a request reaches and keeps its place, so rectangles asked for from the
// top down are decoded once; a request above that place starts again at the
// top.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/BitmapSource.h"
#include "platform/imaging/ColorContext.h"

namespace platform::imaging {

enum class ContainerFormat : uint8_t { Jpeg, Png, Bmp };

class Frame : public BitmapSource {
 public:
  HResult getSize(uint32_t& width, uint32_t& height) const override;
  HResult getPixelFormat(PixelFormat& format) const override;
  HResult copyPixels(const Rect* rect, uint32_t stride, uint64_t bufferSize, uint8_t* buffer) override;

  // The colour descriptions of the frame, an embedded profile first, then the
  // EXIF colour space. With `count` 0 only `actual` is set; otherwise the
  // first `count` given contexts are initialised.
  HResult getColorContexts(uint32_t count, ColorContext* const* contexts, uint32_t& actual) const;

  // What a file says of its colours.
  struct Description {
    std::vector<uint8_t> profile;
    bool hasExifColorSpace = false;
    uint32_t exifColorSpace = 0;
  };

 protected:
  Frame(uint32_t width, uint32_t height, PixelFormat format, Description description);

  // The decoder goes back to the first row.
  virtual HResult restart() = 0;
  // Decodes the next row into `row` (width × pixel bytes).
  virtual HResult readRow(uint8_t* row) = 0;
  // Passes over the next `count` rows.
  virtual HResult skipRows(uint32_t count);

  uint32_t width_;
  uint32_t height_;
  PixelFormat format_;

 private:
  HResult seek(uint32_t row);

  Description description_;
  // The embedded profile, held once and shared with the frame's colour
  // contexts: a profile may be megabytes.
  std::shared_ptr<const std::vector<uint8_t>> profile_;
  bool positioned_ = false;  // the decoder stands at nextRow_
  uint32_t nextRow_ = 0;
  // The last row decoded, for the next window that begins with it.
  std::vector<uint8_t> lastRow_;
  int64_t lastRowIndex_ = -1;
  std::vector<uint8_t> scratch_;
};

class Decoder {
 public:
  // kFileNotFound for a file that cannot be opened, kUnknownFormat for one of
  // no supported format, kBadHeader for a damaged header.
  static HResult createFromFilename(const std::string& path, std::unique_ptr<Decoder>& decoder);

  ContainerFormat containerFormat() const { return format_; }
  uint32_t frameCount() const { return 1; }
  HResult getFrame(uint32_t index, std::shared_ptr<Frame>& frame) const;

 private:
  Decoder(ContainerFormat format, std::shared_ptr<Frame> frame) : format_(format), frame_(std::move(frame)) {}

  ContainerFormat format_;
  std::shared_ptr<Frame> frame_;
};

// The frame makers of each format (in their own files).
HResult openJpegFrame(const std::string& path, std::shared_ptr<Frame>& frame);
HResult openPngFrame(const std::string& path, std::shared_ptr<Frame>& frame);
HResult openBmpFrame(const std::string& path, std::shared_ptr<Frame>& frame);

}  // namespace platform::imaging
