/*
 * Resamples a bitmap in two passes, first across and then down. initialize turns both size ratios
 * into lists of source pixels and weights, one per output column and one per output row.
 * copyPixels walks the requested rows from top to bottom, asks sourceRow for the source rows under
 * the filter, already scaled across, and adds them up by weight. The two share cache_, a run of
 * such rows numbered from cachedFirst_, so requests that move down the picture do not fetch a held
 * row again. A null source_ marks a scaler that is not initialized.
 */
#include "platform/imaging/BitmapScaler.h"

#include <algorithm>
#include <cmath>

namespace platform::imaging {

namespace {

// Output coordinate o covers source coordinates around (o + 0.5) · scale; the
// tent reaches one source pixel, or one output pixel's width when reducing.
void buildTaps(uint32_t in, uint32_t out, std::vector<BitmapScaler::Taps>& taps, std::vector<float>& weights) {
  // Reducing 4 pixels to 2 gives scale 2 and reach 2. Output 0 then has its centre at 1, its range
  // -1 to 3 is cut to pixels 0, 1 and 2, and their raw weights are 0.75, 0.75 and 0.25.
  const double scale = static_cast<double>(in) / out;
  const double reach = std::max(scale, 1.0);
  taps.resize(out);
  weights.clear();
  for (uint32_t o = 0; o < out; ++o) {
    const double centre = (o + 0.5) * scale;
    int64_t first = static_cast<int64_t>(std::floor(centre - reach + 0.5));
    int64_t last = static_cast<int64_t>(std::floor(centre + reach + 0.5));
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, in);
    // An empty range is widened to one pixel inside the source, so that no output coordinate is
    // left without a tap.
    if (last <= first) last = std::min<int64_t>(first + 1, in), first = last - 1;
    BitmapScaler::Taps& t = taps[o];
    t.first = static_cast<uint32_t>(first);
    t.count = static_cast<uint32_t>(last - first);
    t.weights = static_cast<uint32_t>(weights.size());
    double total = 0;
    for (int64_t i = first; i < last; ++i) {
      const double w = std::max(0.0, 1.0 - std::fabs((i + 0.5 - centre) / reach));
      weights.push_back(static_cast<float>(w));
      total += w;
    }
    for (uint32_t i = 0; i < t.count; ++i) {
      float& w = weights[t.weights + i];
      // Dividing by the total makes the weights add up to 1, also at the borders where part of the
      // tent was cut off; without it the edges would come out darker.
      w = total > 0 ? static_cast<float>(w / total) : 1.0f / static_cast<float>(t.count);
    }
  }
}

}  // namespace

HResult BitmapScaler::initialize(BitmapSourcePtr source, uint32_t width, uint32_t height, Interpolation) {
  if (source_ != nullptr) return kWrongState;
  if (source == nullptr || width == 0 || height == 0) return kInvalidArgument;
  HResult result = source->getSize(sourceWidth_, sourceHeight_);
  if (failed(result)) return result;
  result = source->getPixelFormat(format_);
  if (failed(result)) return result;
  if (sourceWidth_ == 0 || sourceHeight_ == 0) return kInvalidArgument;
  width_ = width;
  height_ = height;
  identity_ = width == sourceWidth_ && height == sourceHeight_;
  if (!identity_) {
    buildTaps(sourceWidth_, width_, columns_, columnWeights_);
    buildTaps(sourceHeight_, height_, rows_, rowWeights_);
  }
  // Set last, so that a failed call leaves the scaler uninitialized and initialize can be called
  // again.
  source_ = std::move(source);
  return kOk;
}

HResult BitmapScaler::getSize(uint32_t& width, uint32_t& height) const {
  if (source_ == nullptr) return kNotInitialized;
  width = width_;
  height = height_;
  return kOk;
}

HResult BitmapScaler::getPixelFormat(PixelFormat& format) const {
  if (source_ == nullptr) return kNotInitialized;
  format = format_;
  return kOk;
}

// The pointer handed back points into cache_: it holds until copyPixels drops that row or a jump
// to a distant row clears the cache.
HResult BitmapScaler::sourceRow(uint32_t row, const float*& scaled) {
  const uint32_t channels = bytesPerPixel(format_);
  // Held rows are contiguous; a row outside them (or not next after them) starts afresh.
  if (cache_.empty() || row < cachedFirst_ || row > cachedFirst_ + cache_.size()) {
    cache_.clear();
    cachedFirst_ = row;
  }
  while (cachedFirst_ + cache_.size() <= row) {
    const uint32_t next = cachedFirst_ + static_cast<uint32_t>(cache_.size());
    input_.resize(static_cast<size_t>(sourceWidth_) * channels);
    const Rect line{0, static_cast<int32_t>(next), static_cast<int32_t>(sourceWidth_), 1};
    const HResult result = source_->copyPixels(&line, static_cast<uint32_t>(input_.size()), input_.size(), input_.data());
    if (failed(result)) return result;
    // The full output width is scaled whatever columns were asked for, so that a held row also
    // serves a request for another rectangle.
    std::vector<float> out(static_cast<size_t>(width_) * channels);
    for (uint32_t x = 0; x < width_; ++x) {
      const Taps& t = columns_[x];
      const float* w = columnWeights_.data() + t.weights;
      const uint8_t* in = input_.data() + static_cast<size_t>(t.first) * channels;
      float* px = out.data() + static_cast<size_t>(x) * channels;
      for (uint32_t i = 0; i < t.count; ++i, in += channels) {
        for (uint32_t c = 0; c < channels; ++c) px[c] += w[i] * in[c];
      }
    }
    cache_.push_back(std::move(out));
  }
  scaled = cache_[row - cachedFirst_].data();
  return kOk;
}

HResult BitmapScaler::copyPixels(const Rect* rect, uint32_t stride, uint64_t bufferSize, uint8_t* buffer) {
  if (source_ == nullptr) return kNotInitialized;
  // At equal size no taps were built, so the request goes to the source unchanged, checks
  // included.
  if (identity_) return source_->copyPixels(rect, stride, bufferSize, buffer);
  const uint32_t channels = bytesPerPixel(format_);
  Rect area;
  HResult result = checkCopyRequest(rect, width_, height_, channels, stride, bufferSize, area);
  if (failed(result) || area.width == 0 || area.height == 0) return result;
  if (buffer == nullptr) return kInvalidArgument;
  std::vector<float> sum(static_cast<size_t>(area.width) * channels);
  for (int32_t i = 0; i < area.height; ++i) {
    const Taps& t = rows_[static_cast<size_t>(area.y + i)];
    // Rows above this output row's filter are not needed again.
    while (!cache_.empty() && cachedFirst_ < t.first) {
      // cachedFirst_ moves along with the dropped row to stay the number of the front one. If the
      // cache runs empty first, sourceRow sets it anew.
      cache_.pop_front();
      ++cachedFirst_;
    }
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (uint32_t k = 0; k < t.count; ++k) {
      const float* scaled = nullptr;
      result = sourceRow(t.first + k, scaled);
      if (failed(result)) return result;
      const float w = rowWeights_[t.weights + k];
      const float* in = scaled + static_cast<size_t>(area.x) * channels;
      for (size_t j = 0; j < sum.size(); ++j) sum[j] += w * in[j];
    }
    uint8_t* out = buffer + static_cast<size_t>(i) * stride;
    // Rounds to the nearest value, where a plain cast would cut 254.9 down to 254.
    for (size_t j = 0; j < sum.size(); ++j) out[j] = static_cast<uint8_t>(std::clamp(std::lround(sum[j]), 0L, 255L));
  }
  return kOk;
}

}  // namespace platform::imaging
