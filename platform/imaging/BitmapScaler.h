#pragma once
// Scales a source to a new size with a linear (tent) filter that widens with
// the reduction, so that every source pixel counts. Rows are pulled from the
// source as the output rows need them; only the rows under the filter are held.
#include <deque>
#include <vector>

#include "platform/imaging/BitmapSource.h"

namespace platform::imaging {

enum class Interpolation : uint8_t { Linear };

class BitmapScaler : public BitmapSource {
 public:
  HResult initialize(BitmapSourcePtr source, uint32_t width, uint32_t height, Interpolation mode);

  HResult getSize(uint32_t& width, uint32_t& height) const override;
  HResult getPixelFormat(PixelFormat& format) const override;
  HResult copyPixels(const Rect* rect, uint32_t stride, uint64_t bufferSize, uint8_t* buffer) override;

  // The source pixels of one output coordinate and their weights.
  struct Taps {
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t weights = 0;  // index of the first weight
  };

 private:
  HResult sourceRow(uint32_t row, const float*& scaled);

  BitmapSourcePtr source_;
  PixelFormat format_ = PixelFormat::Bgr24;
  uint32_t sourceWidth_ = 0, sourceHeight_ = 0;
  uint32_t width_ = 0, height_ = 0;
  bool identity_ = false;
  std::vector<Taps> columns_, rows_;
  std::vector<float> columnWeights_, rowWeights_;
  // Source rows already scaled across, from cachedFirst_ on.
  std::deque<std::vector<float>> cache_;
  uint32_t cachedFirst_ = 0;
  std::vector<uint8_t> input_;
};

}  // namespace platform::imaging
