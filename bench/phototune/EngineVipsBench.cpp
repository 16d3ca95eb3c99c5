// The libvips side of the engine's runs, on one thread, from the same 8-bit pixels to a new
// 8-bit picture in memory, doing the engine's work: its sharpness as a box of the same radius
// on each channel (vips_convsep of a mask of ones), 2 in - mean, and its tone stage as one
// table through vips_maplut; for the preview first the nearest-neighbour reduction to the
// engine's working size (and not the preview's analysis pictures, which ours makes besides). Each peer's result is checked once against ours.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

// The tone stage's table as a levels x 1 three-band image.
VipsImage* VipsToneTable(int brightness, int levels = 256) {
  const std::vector<uint8_t> table = ToneTable(brightness, levels);
  return vips_image_new_from_memory_copy(table.data(), table.size(), levels, 1, 3, VIPS_FORMAT_UCHAR);
}

// A memory image of op's result; null on failure.
template <class Op>
VipsImage* InMemory(Op op) {
  VipsImage* made = nullptr;
  if (op(&made)) return nullptr;
  VipsImage* mem = vips_image_new_memory();
  if (vips_image_write(made, mem)) {
    g_object_unref(mem);
    mem = nullptr;
  }
  g_object_unref(made);
  return mem;
}

// A 1 x (2r + 1) mask of ones that averages: applied across and then down, the box mean.
VipsImage* BoxMask(int r) {
  const int side = 2 * r + 1;
  VipsImage* mask = vips_image_new_matrix(side, 1);
  for (int i = 0; i < side; ++i) *VIPS_MATRIX(mask, i, 0) = 1;
  vips_image_set_double(mask, "scale", side);
  return mask;
}

// out = 2 in - the box mean of in, clipped to the sample's range, in in's format.
int Sharpen(VipsImage* in, VipsImage** out) {
  VipsImage* mask = BoxMask(SharpnessRadius(in->Xsize, in->Ysize));
  VipsImage *mean = nullptr, *twice = nullptr, *diff = nullptr;
  int failed = vips_convsep(in, &mean, mask, "precision", VIPS_PRECISION_INTEGER, nullptr) ||
               vips_add(in, in, &twice, nullptr) || vips_subtract(twice, mean, &diff, nullptr) ||
               vips_cast(diff, out, in->BandFmt, nullptr);
  for (VipsImage* i : {mask, mean, twice, diff})
    if (i) g_object_unref(i);
  return failed;
}

// Runs steps on in into a new memory picture; false on failure. Each step takes the
// previous image and makes the next.
template <class... Steps>
bool RunToMemory(VipsImage* in, int width, int height, std::vector<uint8_t>* kept, Steps... steps) {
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
  if (ok && kept) kept->assign(static_cast<uint8_t*>(mem), static_cast<uint8_t*>(mem) + size);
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
  VipsImage* nextTable16[2] = {nullptr, nullptr};  // 65536 entries: 16-bit samples to 8-bit results
  VipsImage* sharpenedPreview = nullptr;    // what the effect cache holds, for the tone job, at 8 bits
  VipsImage* sharpenedPreview16 = nullptr;  // and at the engine's 16 bits (8.8)
  int previewWidth = 0, previewHeight = 0;
  bool ready = false;
};

// The nearest-neighbour reduction to the preview's size, picking the pixels ours picks (the
// first of each block: the photo's sides are a whole multiple of the preview's).
int Reduce(const Peer& p, VipsImage* in, VipsImage** out) {
  return vips_subsample(in, out, kWidth / p.previewWidth, kHeight / p.previewHeight, nullptr);
}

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
    q.nextTable16[0] = VipsToneTable(kNextBrightness[0], 65536);
    q.nextTable16[1] = VipsToneTable(kNextBrightness[1], 65536);
    VipsImage* reduced = InMemory([&](VipsImage** out) { return Reduce(q, q.photo24, out); });
    if (!reduced || !q.nextTable16[0] || !q.nextTable16[1]) return q;
    q.sharpenedPreview = InMemory([&](VipsImage** out) { return Sharpen(reduced, out); });
    // The 16-bit preview as the engine holds it: 8-bit samples times 256, sharpened at 16 bits.
    q.sharpenedPreview16 = InMemory([&](VipsImage** out) {
      VipsImage *wide = nullptr, *scaled = nullptr;
      const int failed = vips_cast(reduced, &wide, VIPS_FORMAT_USHORT, nullptr) ||
                         vips_linear1(wide, &scaled, 256.0, 0.0, "uchar", FALSE, nullptr) ||
                         vips_cast(scaled, out, VIPS_FORMAT_USHORT, nullptr);
      for (VipsImage* i : {wide, scaled})
        if (i) g_object_unref(i);
      if (failed) return failed;
      VipsImage* sixteen = *out;
      const int sharpFailed = Sharpen(sixteen, out);
      g_object_unref(sixteen);
      return sharpFailed;
    });
    g_object_unref(reduced);
    if (!q.sharpenedPreview || !q.sharpenedPreview16) return q;
    q.ready = true;
    return q;
  }();
  return p;
}

// Runs op once keeping its result, compares it with ours, then times it. The sides clip the
// box differently at the edges, which are left out of the check. The tolerance: a peer at
// the engine's 16 bits rounds only its box mean differently (1); a peer at 8 bits holds each
// sample to half a level, and the tone table's steepest parts multiply that (8).
constexpr int kTolerance16 = 1, kTolerance8 = 8;
template <class Op>
void RunPeer(benchmark::State& state, const char* label, const std::vector<uint8_t>& ours, int w, int h, Op op,
             double pixels, int tolerance = kTolerance8) {
  Peer& p = Inputs();
  if (!p.ready) return state.SkipWithError(vips_error_buffer());
  std::vector<uint8_t> theirs;
  if (!op(p, &theirs)) return state.SkipWithError(vips_error_buffer());
  const Agreement g = Compare8(ours, theirs, w, h, SharpnessRadius(w, h) + 1);
  if (g.largest < 0) return state.SkipWithError("the peer's result differs in size from ours");
  if (g.largest > tolerance) return state.SkipWithError("the peer's result is out of the tolerance");
  bool ok = true;
  Measure(state, [&] { ok = op(p, nullptr) && ok; }, pixels);
  if (!ok) return state.SkipWithError(vips_error_buffer());
  state.counters["check_largest"] = g.largest;
  state.counters["check_over1_pct"] = g.over1 * 100;
  state.counters["check_tolerance"] = tolerance;
  state.counters["check_edge"] = SharpnessRadius(w, h) + 1;
  state.counters["threads"] = 1;
  state.SetLabel(label);
}

auto MapLut(VipsImage* table) {
  return [table](VipsImage* in, VipsImage** out) { return vips_maplut(in, out, table, nullptr); };
}

void BM_VipsPreview(benchmark::State& state) {
  int w = 0, h = 0;
  PreviewSize(w, h);
  RunPeer(
      state,
      "vips_subsample to the preview size; vips_convsep of a 1x(2r+1) mask of ones (integer), vips_add of "
      "in and in, vips_subtract of the mean, vips_cast to uchar; vips_maplut of the 256-entry table",
      OursPreview(), w, h,
      [&](Peer& p, std::vector<uint8_t>* kept) {
        return RunToMemory(
            p.photo24, p.previewWidth, p.previewHeight, kept,
            [&](VipsImage* in, VipsImage** out) { return Reduce(p, in, out); },
            Sharpen, MapLut(p.table));
      },
      kPixels);
}

// The tone job at 8 bits (the effect cache held at 8 bits, a 256-entry table) or at the
// engine's precision (held at 16 bits, a 65536-entry table to 8-bit results).
template <int Bits>
void BM_VipsToneJob(benchmark::State& state) {
  int turn = 0;
  int w = 0, h = 0;
  PreviewSize(w, h);
  RunPeer(
      state,
      Bits == 8 ? "vips_maplut of the changed 256-entry table on the sharpened 8-bit preview"
                : "vips_maplut of the changed 65536-entry table (16-bit samples to 8-bit results) on the sharpened "
                  "16-bit preview",
      OursToneJob(), w, h,
      [&](Peer& p, std::vector<uint8_t>* kept) {
        // The check's run maps the first of the further levels, as ours did.
        if (kept) turn = 1;
        VipsImage* const* tables = Bits == 8 ? p.nextTable : p.nextTable16;
        return RunToMemory(Bits == 8 ? p.sharpenedPreview : p.sharpenedPreview16, w, h, kept,
                           MapLut(tables[turn ^= 1]));
      },
      static_cast<double>(w) * h, Bits == 8 ? kTolerance8 : kTolerance16);
}

void BM_VipsFinal(benchmark::State& state) {
  RunPeer(
      state,
      "vips_convsep of a 1x(2r+1) mask of ones (integer), vips_add of in and in, vips_subtract of the mean, "
      "vips_cast to uchar; vips_maplut of the 256-entry table",
      OursFinal(), kFinalWidth, kFinalHeight,
      [](Peer& p, std::vector<uint8_t>* kept) {
        return RunToMemory(p.photo8, kFinalWidth, kFinalHeight, kept, Sharpen, MapLut(p.table));
      },
      static_cast<double>(kFinalWidth) * kFinalHeight);
}

}  // namespace

BENCHMARK(BM_VipsPreview)->Name("engine_preview/vips")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsToneJob<16>)->Name("engine_tone_job/vips_16bit_table")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsToneJob<8>)->Name("engine_tone_job/vips_8bit_table")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsFinal)->Name("engine_final_8mp/vips")->Unit(benchmark::kMillisecond)->UseRealTime();
