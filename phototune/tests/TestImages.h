#pragma once
#include <cstring>
#include <random>

#include "phototune/image/QORImage.h"
#include "phototune/image/QORImagesRGB16.h"

// Small pictures with random samples for comparing kernels.
namespace phototune::test {

// The code a failing call throws, 0 when it succeeds.
template <class F>
int CodeOf(F f) {
  try {
    f();
  } catch (const QORException& e) {
    return e.code();
  }
  return 0;
}

// A working picture of one sample value, and one sample of it.
inline QORImageRAW8_8 Constant(int w, int h, uint16_t v) {
  QORImageRAW8_8 img(QORImageBase::sRGB);
  img.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w * 3; ++i) img.RowPtr(y)[i] = v;
  return img;
}
inline uint16_t At(QORImageRAW8_8& img, int x, int y, int c = 0) { return img.RowPtr(y)[x * 3 + c]; }

template <class I>
void FillRandom(I& img, int w, int h, unsigned seed, int maxSample = -1) {
  img.Create(w, h);
  std::mt19937 rng(seed);
  using T = typename I::Sample;
  const int top = maxSample >= 0 ? maxSample : (sizeof(T) == 2 ? 65535 : 255);
  std::uniform_int_distribution<int> d(0, top);
  for (int y = 0; y < h; ++y) {
    T* row = img.RowPtr(y);
    for (int x = 0; x < w * I::kChannels; ++x) row[x] = static_cast<T>(d(rng));
  }
}

template <class A, class B>
bool SameBytes(A& a, B& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetStride() != b.GetStride())
    return false;
  const size_t n = static_cast<size_t>(a.GetStride()) * a.GetHeight();
  return n == 0 || std::memcmp(a.GetImagePtr(), b.GetImagePtr(), n) == 0;
}

}  // namespace phototune::test
