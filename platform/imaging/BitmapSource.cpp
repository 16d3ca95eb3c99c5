/*
 * Holds the request check for copying pixels and the common part of stages that keep their
 * source's size. attach must succeed once before a SourceStage answers anything but
 * kNotInitialized; after that checkRequest joins the source's size with the stage's own format and
 * leaves the arithmetic to checkCopyRequest.
 */
#include "platform/imaging/BitmapSource.h"

namespace platform::imaging {

HResult checkCopyRequest(const Rect* rect, uint32_t width, uint32_t height, uint32_t pixelBytes,
                         uint32_t stride, uint64_t bufferSize, Rect& area) {
  // Rect holds signed 32-bit values, so a larger bitmap cannot be named as a whole.
  if (rect == nullptr) {
    if (width > INT32_MAX || height > INT32_MAX) return kOutOfRange;
    area = Rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  } else {
    area = *rect;
  }
  // Negative values must go first: cast to unsigned below, they would turn into huge ones.
  if (area.x < 0 || area.y < 0 || area.width < 0 || area.height < 0) return kInvalidArgument;
  if (static_cast<uint64_t>(area.x) + static_cast<uint64_t>(area.width) > width ||
      static_cast<uint64_t>(area.y) + static_cast<uint64_t>(area.height) > height)
    return kInvalidArgument;
  // An empty rectangle passes with any stride and buffer size, and the height - 1 below cannot
  // wrap.
  if (area.width == 0 || area.height == 0) return kOk;
  const uint64_t rowBytes = static_cast<uint64_t>(area.width) * pixelBytes;
  if (stride < rowBytes) return kInvalidArgument;
  // The last row needs no padding after it: 10 × 3 pixels of 3 bytes at stride 32 take 32 · 2 + 30
  // = 94 bytes.
  const uint64_t needed = static_cast<uint64_t>(stride) * (static_cast<uint64_t>(area.height) - 1) + rowBytes;
  if (bufferSize < needed) return kInvalidArgument;
  return kOk;
}

HResult SourceStage::getSize(uint32_t& width, uint32_t& height) const {
  return source_ != nullptr ? source_->getSize(width, height) : kNotInitialized;
}

HResult SourceStage::getPixelFormat(PixelFormat& format) const {
  if (source_ == nullptr) return kNotInitialized;
  format = format_;
  return kOk;
}

HResult SourceStage::attach(BitmapSourcePtr source, PixelFormat format) {
  if (source_ != nullptr) return kWrongState;
  if (source == nullptr) return kInvalidArgument;
  const HResult result = source->getPixelFormat(sourceFormat_);
  if (failed(result)) return result;
  // Taken over only once the format is known, so a failed attach leaves the stage free for another
  // try.
  source_ = std::move(source);
  format_ = format;
  return kOk;
}

HResult SourceStage::checkRequest(const Rect* rect, uint32_t stride, uint64_t bufferSize, const uint8_t* buffer,
                                  Rect& area) const {
  if (source_ == nullptr) return kNotInitialized;
  uint32_t width = 0, height = 0;
  HResult result = source_->getSize(width, height);
  if (failed(result)) return result;
  result = checkCopyRequest(rect, width, height, bytesPerPixel(format_), stride, bufferSize, area);
  if (failed(result)) return result;
  if (area.width != 0 && area.height != 0 && buffer == nullptr) return kInvalidArgument;
  return kOk;
}

}  // namespace platform::imaging
