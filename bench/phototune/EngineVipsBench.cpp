// The libvips side of the engine's runs, on one thread, from the same 8-bit pixels to a new
// 8-bit picture in memory: the engine's tone stage as one table through vips_maplut, its
// sharpness as vips_sharpen with a Gaussian of the box's spread, and for the preview first
// the nearest-neighbour reduction to the engine's working size. Comparable work, not the
// same pixels: vips_sharpen works on lightness, ours on each channel.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchMeasure.h"
#include "EngineCases.h"
#include "VipsStart.h"

using namespace phototune::bench;

namespace {

// A picture of ours as an sRGB libvips memory image, which vips_sharpen needs to know.
VipsImage* VipsPhoto(QORImagesRAW8_0& img) {
  VipsImage* copy = VipsCopyOf(img.GetImagePtr(), static_cast<size_t>(img.GetImageBufSize()), img.GetWidth(),
                               img.GetHeight(), VIPS_FORMAT_UCHAR);
  VipsImage* tagged = nullptr;
  if (copy && vips_copy(copy, &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr)) tagged = nullptr;
  if (copy) g_object_unref(copy);
  return tagged;
}

// The tone stage's table as a 256 x 1 three-band image.
VipsImage* VipsToneTable(int brightness) {
  const std::vector<uint8_t> table = ToneTable8(brightness);
  VipsImage* wrapped = vips_image_new_from_memory_copy(table.data(), table.size(), 256, 1, 3, VIPS_FORMAT_UCHAR);
  return wrapped;
}

int Sharpen(VipsImage* in, VipsImage** out) {
  // Slope 1 on flat and jagged parts alike and no limit, as out = 2 in - mean does.
  return vips_sharpen(in, out, "sigma", SharpnessSigma(in->Xsize, in->Ysize), "m1", 1.0, "m2", 1.0, "x1", 0.0,
                      "y2", 100.0, "y3", 100.0, nullptr);
}

// Runs steps on in into a new memory picture; false on failure. Each step takes the
// previous image and makes the next.
template <class... Steps>
bool RunToMemory(VipsImage* in, int width, int height, Steps... steps) {
  VipsImage* cur = in;
  g_object_ref(cur);
  bool ok = true;
  auto step = [&](auto f) {
    if (!ok) return;
    VipsImage* next = nullptr;
    ok = f(cur, &next) == 0;
    g_object_unref(cur);
    cur = ok ? next : nullptr;
  };
  (step(steps), ...);
  if (!ok) return false;
  size_t size = 0;
  void* mem = vips_image_write_to_memory(cur, &size);
  ok = mem && cur->Xsize == width && cur->Ysize == height && size == static_cast<size_t>(width) * height * 3;
  g_object_unref(cur);
  benchmark::DoNotOptimize(mem);
  g_free(mem);
  return ok;
}

struct Peer {
  VipsImage* photo24 = nullptr;
  VipsImage* photo8 = nullptr;
  VipsImage* table = nullptr;
  VipsImage* nextTable[2] = {nullptr, nullptr};
  VipsImage* sharpenedPreview = nullptr;  // what the effect cache holds, for the tone job
  int previewWidth = 0, previewHeight = 0;
  bool ready = false;
};

// The pictures and tables every peer run reads, made once outside the timing.
Peer& Inputs() {
  static Peer p = [] {
    Peer q;
    if (!StartVips()) return q;
    PreviewSize(q.previewWidth, q.previewHeight);
    q.photo24 = VipsPhoto(Photo24());
    q.photo8 = VipsPhoto(Photo8());
    q.table = VipsToneTable(kBrightness);
    q.nextTable[0] = VipsToneTable(kNextBrightness[0]);
    q.nextTable[1] = VipsToneTable(kNextBrightness[1]);
    if (!q.photo24 || !q.photo8 || !q.table || !q.nextTable[0] || !q.nextTable[1]) return q;
    VipsImage* reduced = nullptr;
    VipsImage* sharp = nullptr;
    if (vips_resize(q.photo24, &reduced, static_cast<double>(q.previewWidth) / kWidth, "kernel", VIPS_KERNEL_NEAREST,
                    nullptr))
      return q;
    const int failed = Sharpen(reduced, &sharp);
    g_object_unref(reduced);
    if (failed) return q;
    q.sharpenedPreview = vips_image_new_memory();
    if (vips_image_write(sharp, q.sharpenedPreview)) {
      g_object_unref(sharp);
      return q;
    }
    g_object_unref(sharp);
    q.ready = true;
    return q;
  }();
  return p;
}

template <class Op>
void RunPeer(benchmark::State& state, const char* label, Op op, double pixels = kPixels) {
  Peer& p = Inputs();
  if (!p.ready) return state.SkipWithError(vips_error_buffer());
  bool ok = true;
  Measure(state, [&] { ok = op(p) && ok; }, pixels);
  if (!ok) return state.SkipWithError(vips_error_buffer());
  state.SetLabel(label);
}

auto MapLut(VipsImage* table) {
  return [table](VipsImage* in, VipsImage** out) { return vips_maplut(in, out, table, nullptr); };
}

void BM_VipsPreview(benchmark::State& state) {
  RunPeer(state, "vips_resize (nearest) to the preview size, vips_sharpen, vips_maplut", [](Peer& p) {
    return RunToMemory(
        p.photo24, p.previewWidth, p.previewHeight,
        [&](VipsImage* in, VipsImage** out) {
          return vips_resize(in, out, static_cast<double>(p.previewWidth) / kWidth, "kernel", VIPS_KERNEL_NEAREST,
                             nullptr);
        },
        Sharpen, MapLut(p.table));
  });
}

void BM_VipsToneJob(benchmark::State& state) {
  int turn = 0;
  int w = 0, h = 0;
  PreviewSize(w, h);
  RunPeer(
      state, "vips_maplut of the changed table on the sharpened preview",
      [&](Peer& p) { return RunToMemory(p.sharpenedPreview, w, h, MapLut(p.nextTable[turn ^= 1])); },
      static_cast<double>(w) * h);
}

void BM_VipsFinal(benchmark::State& state) {
  RunPeer(
      state, "vips_sharpen, vips_maplut",
      [](Peer& p) { return RunToMemory(p.photo8, kFinalWidth, kFinalHeight, Sharpen, MapLut(p.table)); },
      static_cast<double>(kFinalWidth) * kFinalHeight);
}

}  // namespace

BENCHMARK(BM_VipsPreview)->Name("engine_preview/vips")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsToneJob)->Name("engine_tone_job/vips")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsFinal)->Name("engine_final_8mp/vips")->Unit(benchmark::kMillisecond)->UseRealTime();
