#pragma once
#include <cstdint>
#include <random>

#include "phototune/image/QORImage.h"

// A photo-like 24-megapixel picture: smooth gradients with grain, so that neighbouring
// pixels differ like they do in a real photo.
namespace phototune::bench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kPixels = static_cast<double>(kWidth) * kHeight;

template <class I>
void Generate(I& img, int w = kWidth, int h = kHeight) {
  img.Create(w, h);
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> grain(-6, 6);
  using T = typename I::Sample;
  const int top = sizeof(T) == 2 ? 65280 : 255, unit = sizeof(T) == 2 ? 256 : 1;
  for (int y = 0; y < h; ++y) {
    T* row = img.RowPtr(y);
    for (int x = 0; x < w; ++x) {
      const int base[3] = {x * 255 / w, y * 255 / h, (x + y) * 255 / (w + h)};
      for (int c = 0; c < 3; ++c) {
        int v = base[c] * unit + grain(rng) * unit;
        v = v < 0 ? 0 : (v > top ? top : v);
        int idx = c == 0 ? I::kR : (c == 1 ? I::kG : I::kB);
        row[x * I::kChannels + idx] = static_cast<T>(v);
      }
    }
  }
}

}  // namespace phototune::bench
