#pragma once
// Converts the pixels of a source from one colour description to another with
// LittleCMS (perceptual intent), row by row as they are asked for.
#include <vector>

#include "platform/imaging/BitmapSource.h"
#include "platform/imaging/ColorContext.h"

namespace platform::imaging {

class ColorTransform : public SourceStage {
 public:
  ColorTransform() = default;
  ~ColorTransform() override;
  ColorTransform(const ColorTransform&) = delete;
  ColorTransform& operator=(const ColorTransform&) = delete;

  // Fails (kUnsupportedOperation) when either description is not an RGB
  // profile LittleCMS can read; the source is then left unconverted by the caller.
  HResult initialize(BitmapSourcePtr source, const ColorContext& from, const ColorContext& to,
                     PixelFormat format);

  HResult copyPixels(const Rect* rect, uint32_t stride, uint64_t bufferSize, uint8_t* buffer) override;

 private:
  void* transform_ = nullptr;  // cmsHTRANSFORM
  std::vector<uint8_t> scratch_;
};

}  // namespace platform::imaging
