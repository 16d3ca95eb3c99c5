// Format conversions against memcpy of the larger of the two buffers (memory bound).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "BenchPictures.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"
#include "phototune/image/QORImagesRuntime8.h"

using namespace phototune::bench;

namespace {

template <class S, class D, class Op>
void Run(benchmark::State& state, Op op) {
  static S src;
  if (!src.GetImagePtr()) Generate(src);
  D probe;
  unsigned size;
  int stride;
  probe.calcMemorySize(kWidth, kHeight, size, stride);
  std::vector<uint8_t> out(size);
  D dst;
  dst.SetBufferWithoutCopy(reinterpret_cast<typename D::Sample*>(out.data()), kWidth, kHeight, stride);
  for (auto _ : state) {
    op(src, dst);
    benchmark::ClobberMemory();
  }
  state.counters["Mpix/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void Memcpy(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.counters["Mpix/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

constexpr size_t k3 = static_cast<size_t>(kWidth) * kHeight * 3;

}  // namespace

static void raw8_to_raw16(benchmark::State& s) {
  Run<QORImagesRAW8_0, QORImagesRAW8_8>(s, [](auto& a, auto& b) { a.CopyTo(&b); });
}
static void raw16_to_raw8(benchmark::State& s) {
  Run<QORImagesRAW8_8, QORImagesRAW8_0>(s, [](auto& a, auto& b) { a.CopyTo(&b); });
}
static void dib_to_raw16(benchmark::State& s) {
  Run<QORImageDIB8_0, QORImageRAW8_8>(s, [](auto& a, auto& b) { TQConv_AnyToRAW8_8(&a, &b); });
}
static void raw16_to_bgra(benchmark::State& s) {
  Run<QORImageRAW8_8, QORImageBGRA8_0>(s, [](auto& a, auto& b) { TQConv_RAW8_8ToAny(&a, &b); });
}
static void raw8_to_dib(benchmark::State& s) {
  Run<QORImagesRAW8_0, QORImagesDIB8_0>(s, [](auto& a, auto& b) { a.CopyTo(&b); });
}
static void raw8_to_grey(benchmark::State& s) {
  Run<QORImagesRAW8_0, QORImageY8>(s, [](auto& a, auto& b) { a.CopyTo(&b); });
}

BENCHMARK(raw8_to_raw16)->Name("raw8_to_raw16/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Memcpy, x, k3 * 2)->Name("raw8_to_raw16/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(raw16_to_raw8)->Name("raw16_to_raw8/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Memcpy, x, k3 * 2)->Name("raw16_to_raw8/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dib_to_raw16)->Name("dib_to_raw16/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Memcpy, x, k3 * 2)->Name("dib_to_raw16/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(raw16_to_bgra)->Name("raw16_to_bgra/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Memcpy, x, k3 * 2)->Name("raw16_to_bgra/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(raw8_to_dib)->Name("raw8_to_dib/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Memcpy, x, k3)->Name("raw8_to_dib/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(raw8_to_grey)->Name("raw8_to_grey/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Memcpy, x, k3)->Name("raw8_to_grey/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
