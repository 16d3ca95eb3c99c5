// Format conversions against memcpy as a yardstick of memory speed. A conversion reads the
// source picture and writes the target; the memcpy moves as many bytes: it copies half
// their sum, so that it reads and writes (source + target) bytes in all.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BenchMeasure.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"
#include "phototune/image/QORImagesRuntime8.h"

using namespace phototune::bench;

namespace {

// Bytes and row stride of a target picture.
template <class D>
std::pair<unsigned, int> Layout() {
  D probe;
  unsigned size = 0;
  int stride = 0;
  probe.calcMemorySize(kWidth, kHeight, size, stride);
  return {size, stride};
}

template <class S, class D, class Op>
void Run(benchmark::State& state, Op op) {
  S& src = Source<S>();
  const auto [size, stride] = Layout<D>();
  std::vector<uint8_t> out(size);
  D dst;
  dst.SetBufferWithoutCopy(reinterpret_cast<typename D::Sample*>(out.data()), kWidth, kHeight, stride);
  Measure(state, [&] { op(src, dst); });
}

template <class S, class D>
void Memcpy(benchmark::State& state) {
  const size_t source = static_cast<size_t>(Source<S>().GetImageBufSize()), target = Layout<D>().first;
  const size_t bytes = (source + target) / 2;
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  Measure(state, [&] { std::memcpy(b.data(), a.data(), bytes); });
  char label[96];
  std::snprintf(label, sizeof label, "copies (source %.1f MB + target %.1f MB) / 2 = %.1f MB", source / 1048576.0,
                target / 1048576.0, bytes / 1048576.0);
  state.SetLabel(label);
}

}  // namespace

#define CONVERSION(name, S, D, call)                                                            \
  static void name(benchmark::State& s) {                                                       \
    Run<S, D>(s, [](auto& a, auto& b) { call; });                                               \
  }                                                                                             \
  BENCHMARK(name)->Name(#name "/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();       \
  BENCHMARK(Memcpy<S, D>)->Name(#name "/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();

CONVERSION(raw8_to_raw16, QORImagesRAW8_0, QORImagesRAW8_8, a.CopyTo(&b))
CONVERSION(raw16_to_raw8, QORImagesRAW8_8, QORImagesRAW8_0, a.CopyTo(&b))
CONVERSION(dib_to_raw16, QORImageDIB8_0, QORImageRAW8_8, TQConv_AnyToRAW8_8(&a, &b))
CONVERSION(raw16_to_bgra, QORImageRAW8_8, QORImageBGRA8_0, TQConv_RAW8_8ToAny(&a, &b))
CONVERSION(raw8_to_dib, QORImagesRAW8_0, QORImagesDIB8_0, a.CopyTo(&b))
CONVERSION(raw8_to_grey, QORImagesRAW8_0, QORImageY8, a.CopyTo(&b))
