#pragma once
#include <cstring>
#include <random>

#include "phototune/image/QORImage.h"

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
