#pragma once
#include <algorithm>
#include <cstdint>
#include <random>

#include "phototune/image/QORImage.h"

// A photo-like 24-megapixel picture: smooth gradients with grain, so that neighbouring
// pixels differ like they do in a real photo.
namespace phototune::bench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kPixels = static_cast<double>(kWidth) * kHeight;

// The gradients run over the sample's whole range and the grain is six 8-bit steps either
// way in the sample's own units, so a 16-bit picture holds every level of 8.8 samples
// (0 to 65280, which is 255.0), not 256 levels scaled up.
template <class I>
void Generate(I& img, int w = kWidth, int h = kHeight) {
  img.Create(w, h);
  std::mt19937 rng(42);
  using T = typename I::Sample;
  constexpr int64_t top = sizeof(T) == 2 ? 65280 : 255;
  constexpr int step = sizeof(T) == 2 ? 256 : 1;
  std::uniform_int_distribution<int> grain(-6 * step, 6 * step);
  const int64_t spanX = std::max(w - 1, 1), spanY = std::max(h - 1, 1), spanXY = std::max(w + h - 2, 1);
  for (int y = 0; y < h; ++y) {
    T* row = img.RowPtr(y);
    for (int x = 0; x < w; ++x) {
      const int64_t base[3] = {x * top / spanX, y * top / spanY, (x + y) * top / spanXY};
      for (int c = 0; c < 3; ++c) {
        const int64_t v = std::clamp<int64_t>(base[c] + grain(rng), 0, top);
        const int idx = c == 0 ? I::kR : (c == 1 ? I::kG : I::kB);
        row[x * I::kChannels + idx] = static_cast<T>(v);
      }
    }
  }
}

// One generated picture per image type, shared by every benchmark that only reads it.
template <class I>
I& Source() {
  static I img;
  if (!img.GetImagePtr()) Generate(img);
  return img;
}

}  // namespace phototune::bench
