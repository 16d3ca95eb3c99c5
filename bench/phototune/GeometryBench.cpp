// Nearest-neighbour and area-average resizing and quarter turns against libvips on one
// thread. Both sides produce a new picture in memory each time.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include "BenchPictures.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"

using namespace phototune::bench;

namespace {

bool StartVips() {
  static const bool started = [] {
    if (VIPS_INIT("phototune_bench")) return false;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return true;
  }();
  return started;
}

template <class I>
I& Source() {
  static I img;
  if (!img.GetImagePtr()) Generate(img);
  return img;
}

template <class I>
VipsImage* VipsSource() {
  I& src = Source<I>();
  const VipsBandFormat fmt = sizeof(typename I::Sample) == 2 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
  return vips_image_new_from_memory(src.GetImagePtr(), static_cast<size_t>(src.GetImageBufSize()),
                                    kWidth, kHeight, 3, fmt);
}

void Rate(benchmark::State& state) {
  state.counters["Mpix/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Runs a vips operation to the end and frees the result.
template <class Op>
void RunVips(benchmark::State& state, VipsImage* in, Op op) {
  for (auto _ : state) {
    VipsImage* out = nullptr;
    if (op(in, &out)) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    size_t size = 0;
    void* mem = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(mem);
    g_free(mem);
    g_object_unref(out);
  }
  g_object_unref(in);
  Rate(state);
}

template <class I>
void BM_NNOurs(benchmark::State& state) {
  I& src = Source<I>();
  for (auto _ : state) {
    I dst;
    src.ResizeNN(&dst, kWidth / 2, kHeight / 2);
    benchmark::DoNotOptimize(dst.GetImagePtr());
  }
  Rate(state);
}
template <class I>
void BM_NNVips(benchmark::State& state) {
  if (!StartVips()) return state.SkipWithError("vips");
  RunVips(state, VipsSource<I>(), [](VipsImage* in, VipsImage** out) {
    return vips_resize(in, out, 0.5, "kernel", VIPS_KERNEL_NEAREST, nullptr);
  });
}

template <class I>
void BM_AveOurs(benchmark::State& state) {
  I& src = Source<I>();
  for (auto _ : state) {
    QORImagesRAW8_8 dst;
    src.ResizeAve(&dst, kWidth / 2, kHeight / 2);
    benchmark::DoNotOptimize(dst.GetImagePtr());
  }
  Rate(state);
}
void BM_Ave8Ours(benchmark::State& state) {
  QORImagesRAW8_0& src = Source<QORImagesRAW8_0>();
  for (auto _ : state) {
    QORImagesRAW8_0 dst;
    TQResizeAve_sRAW8_0(&src, &dst, kWidth / 2, kHeight / 2);
    benchmark::DoNotOptimize(dst.GetImagePtr());
  }
  Rate(state);
}
template <class I>
void BM_AveVips(benchmark::State& state) {
  if (!StartVips()) return state.SkipWithError("vips");
  RunVips(state, VipsSource<I>(), [](VipsImage* in, VipsImage** out) {
    return vips_shrink(in, out, 2.0, 2.0, nullptr);
  });
}

template <class I, int Angle>
void BM_RotOurs(benchmark::State& state) {
  I& src = Source<I>();
  for (auto _ : state) {
    I dst;
    src.Rotation(&dst, Angle);
    benchmark::DoNotOptimize(dst.GetImagePtr());
  }
  Rate(state);
}
template <class I, VipsAngle Angle>
void BM_RotVips(benchmark::State& state) {
  if (!StartVips()) return state.SkipWithError("vips");
  RunVips(state, VipsSource<I>(), [](VipsImage* in, VipsImage** out) { return vips_rot(in, out, Angle, nullptr); });
}

}  // namespace

#define PAIR(name, ours, peer)                                                                   \
  BENCHMARK(ours)->Name(name "/phototune")->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK(peer)->Name(name "/vips")->Unit(benchmark::kMillisecond)->UseRealTime();

PAIR("resize_nn_half_8bit", BM_NNOurs<QORImagesRAW8_0>, BM_NNVips<QORImagesRAW8_0>)
PAIR("resize_nn_half_16bit", BM_NNOurs<QORImagesRAW8_8>, BM_NNVips<QORImagesRAW8_8>)
PAIR("resize_ave_half_8bit", BM_Ave8Ours, BM_AveVips<QORImagesRAW8_0>)
PAIR("resize_ave_half_16bit", BM_AveOurs<QORImagesRAW8_8>, BM_AveVips<QORImagesRAW8_8>)
PAIR("rotate_90_8bit", (BM_RotOurs<QORImagesRAW8_0, 90>), (BM_RotVips<QORImagesRAW8_0, VIPS_ANGLE_D90>))
PAIR("rotate_180_8bit", (BM_RotOurs<QORImagesRAW8_0, 180>), (BM_RotVips<QORImagesRAW8_0, VIPS_ANGLE_D180>))
PAIR("rotate_270_8bit", (BM_RotOurs<QORImagesRAW8_0, 270>), (BM_RotVips<QORImagesRAW8_0, VIPS_ANGLE_D270>))
PAIR("rotate_90_16bit", (BM_RotOurs<QORImagesRAW8_8, 90>), (BM_RotVips<QORImagesRAW8_8, VIPS_ANGLE_D90>))
