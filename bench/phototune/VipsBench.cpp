// The libvips side of the geometry kernels, on one thread, each reading the same buffer as
// ours and making a new picture in memory as ours does. Each peer gets the operation that does our work and no more: the
// subsample for the nearest-neighbour halving, the box shrink for the average, the exact
// turns for the rotations. Before timing, its result is checked once against ours.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "BenchMeasure.h"
#include "GeometryOps.h"
#include "VipsStart.h"

using namespace phototune::bench;

namespace {

// The generated picture of each sample type as a libvips image over the very buffer ours
// reads: both sides start from the same decoded pixels.
template <class I>
VipsImage* VipsSource() {
  static VipsImage* const img = [] {
    I& src = Source<I>();
    const VipsBandFormat fmt = sizeof(typename I::Sample) == 2 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
    return vips_image_new_from_memory(src.GetImagePtr(), static_cast<size_t>(src.GetImageBufSize()), kWidth, kHeight,
                                      3, fmt);
  }();
  return img;
}

template <class I>
int Peer(HalveNearest<I>, VipsImage* in, VipsImage** out) {
  return vips_subsample(in, out, 2, 2, nullptr);
}
template <class I>
int Peer(HalveAverage<I>, VipsImage* in, VipsImage** out) {
  return vips_shrink(in, out, 2, 2, nullptr);
}
template <class I, int Angle>
int Peer(Turn<I, Angle>, VipsImage* in, VipsImage** out) {
  const VipsAngle a = Angle == 90 ? VIPS_ANGLE_D90 : (Angle == 180 ? VIPS_ANGLE_D180 : VIPS_ANGLE_D270);
  return vips_rot(in, out, a, nullptr);
}

template <class I>
const char* PeerLabel(HalveNearest<I>) {
  return "vips_subsample 2x2 (the same pixels as ours, checked)";
}
template <class I>
const char* PeerLabel(HalveAverage<I>) {
  return "vips_shrink 2 2 (the box average; the rounding of the average is each side's own)";
}
template <class I, int Angle>
const char* PeerLabel(Turn<I, Angle>) {
  return "vips_rot (the same pixels as ours, checked)";
}

// One run of the peer copied out into a buffer, for the check; null on failure.
template <class K>
void* RunPeer(VipsImage* in, size_t& size, int& width, int& height) {
  VipsImage* out = nullptr;
  if (Peer(K{}, in, &out)) return nullptr;
  width = out->Xsize;
  height = out->Ysize;
  void* mem = vips_image_write_to_memory(out, &size);
  g_object_unref(out);
  return mem;
}

// Largest sample difference of the peer's result from ours, or an error text.
struct Check {
  std::string error;
  int maxDiff = 0;
};
template <class K>
Check Compare(VipsImage* in) {
  typename K::Out ours;
  K::Ours(Source<typename K::In>(), ours);
  size_t size = 0;
  int w = 0, h = 0;
  void* mem = RunPeer<K>(in, size, w, h);
  if (!mem) return {vips_error_buffer()};
  using T = typename K::Out::Sample;
  Check c;
  if (w != ours.GetWidth() || h != ours.GetHeight() || size != static_cast<size_t>(w) * h * 3 * sizeof(T)) {
    c.error = "the result's size differs from ours";
  } else {
    const T* theirs = static_cast<const T*>(mem);
    for (int y = 0; y < h; ++y) {
      const T* row = ours.RowPtr(y);
      for (int i = 0; i < w * 3; ++i) c.maxDiff = std::max(c.maxDiff, std::abs(row[i] - theirs[static_cast<size_t>(y) * w * 3 + i]));
    }
    if (c.maxDiff > (K::kSamePixels ? 0 : 1))
      c.error = "other pixels than ours (largest difference " + std::to_string(c.maxDiff) + ")";
  }
  g_free(mem);
  return c;
}

template <class K>
void BM_Vips(benchmark::State& state) {
  if (!StartVips()) return state.SkipWithError("libvips did not start");
  VipsImage* in = VipsSource<typename K::In>();
  if (!in) return state.SkipWithError(vips_error_buffer());
  static const Check check = Compare<K>(in);
  if (!check.error.empty()) return state.SkipWithError(check.error.c_str());
  // Timed: the result made once into a new memory picture, as ours makes its own;
  // vips_image_write_to_memory would copy it out once more into a buffer of the caller's.
  bool failed = false;
  Measure(state, [&] {
    VipsImage* out = nullptr;
    VipsImage* mem = vips_image_new_memory();
    failed = failed || !mem || Peer(K{}, in, &out) || vips_image_write(out, mem);
    benchmark::DoNotOptimize(mem ? VIPS_IMAGE_ADDR(mem, 0, 0) : nullptr);
    if (out) g_object_unref(out);
    if (mem) g_object_unref(mem);
  });
  if (failed) return state.SkipWithError(vips_error_buffer());
  state.counters["max_diff"] = check.maxDiff;
  state.counters["check_tolerance"] = K::kSamePixels ? 0 : 1;
  state.SetLabel(PeerLabel(K{}));
}

}  // namespace

#define PEER(name, K) BENCHMARK(BM_Vips<K>)->Name(name "/vips")->Unit(benchmark::kMillisecond)->UseRealTime();
PHOTOTUNE_GEOMETRY_KERNELS(PEER)
