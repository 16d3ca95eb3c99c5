#pragma once
// Hands out a source's pixels in another byte layout: 24-bit BGR drops the
// alpha byte, 32-bit BGRA adds an opaque one.
#include <vector>

#include "platform/imaging/BitmapSource.h"

namespace platform::imaging {

class FormatConverter : public SourceStage {
 public:
  HResult initialize(BitmapSourcePtr source, PixelFormat format) { return attach(std::move(source), format); }

  HResult copyPixels(const Rect* rect, uint32_t stride, uint64_t bufferSize, uint8_t* buffer) override;

 private:
  std::vector<uint8_t> row_;
};

}  // namespace platform::imaging
