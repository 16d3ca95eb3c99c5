/*
 * Converts between 24-bit BGR and 32-bit BGRA one row at a time, and passes requests straight to
 * the source when the layouts already match.
 */
#include "platform/imaging/FormatConverter.h"

namespace platform::imaging {

HResult FormatConverter::copyPixels(const Rect* rect, uint32_t stride, uint64_t bufferSize, uint8_t* buffer) {
  if (source_ == nullptr) return kNotInitialized;
  if (sourceFormat_ == format_) return source_->copyPixels(rect, stride, bufferSize, buffer);
  Rect area;
  HResult result = checkRequest(rect, stride, bufferSize, buffer, area);
  if (failed(result) || area.width == 0 || area.height == 0) return result;
  const uint32_t inBytes = bytesPerPixel(sourceFormat_);
  // One packed source row is enough, because each row is converted before the next is read.
  row_.resize(static_cast<size_t>(area.width) * inBytes);
  for (int32_t i = 0; i < area.height; ++i) {
    const Rect line{area.x, area.y + i, area.width, 1};
    result = source_->copyPixels(&line, static_cast<uint32_t>(row_.size()), row_.size(), row_.data());
    if (failed(result)) return result;
    const uint8_t* in = row_.data();
    uint8_t* out = buffer + static_cast<size_t>(i) * stride;
    // The formats differ at this point, so a BGR target means 4 byte input pixels and the other
    // branch 3 byte ones. A third pixel format would break that reasoning.
    if (format_ == PixelFormat::Bgr24) {
      for (int32_t x = 0; x < area.width; ++x, in += 4, out += 3) out[0] = in[0], out[1] = in[1], out[2] = in[2];
    } else {
      for (int32_t x = 0; x < area.width; ++x, in += 3, out += 4)
        out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
    }
  }
  return kOk;
}

}  // namespace platform::imaging
