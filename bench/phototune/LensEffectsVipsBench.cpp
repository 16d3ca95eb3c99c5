// The libvips side of the lens effects, on one thread, from the photo's 8-bit pixels to a new
// picture in memory: the fish-eye as vips_mapim over a radial map that libvips computes
// from pixel coordinates (one mapping where ours makes two), the miniature's and the
// background blur's blur as vips_gaussblur at the spread of the effect's coarsest level.
// Comparable work, not the same pixels: neither blur keeps a band or an object sharp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "BenchMeasure.h"
#include "LensEffectsCases.h"
#include "VipsStart.h"

using namespace phototune::bench;

namespace {

// The photo of a size as a libvips memory image, made once outside the timing.
VipsImage* VipsEffectPhoto(int k) {
  static VipsImage* photo[2] = {nullptr, nullptr};
  if (!photo[k] && StartVips()) {
    QORImagesRAW8_0& img = EffectPhoto<QORImagesRAW8_0>(k);
    photo[k] = VipsCopyOf(img.GetImagePtr(), static_cast<size_t>(img.GetImageBufSize()), img.GetWidth(),
                          img.GetHeight(), VIPS_FORMAT_UCHAR);
  }
  return photo[k];
}

// Images made along the way, released together.
struct Chain {
  std::vector<VipsImage*> held;
  ~Chain() {
    for (VipsImage* i : held) g_object_unref(i);
  }
  // Keeps what a step made; false when it failed.
  bool Keep(int failed, VipsImage* const& made) {
    if (failed) return false;
    held.push_back(made);
    return true;
  }
};

// Computes out into memory and checks its size; the memory is released at once.
bool Render(VipsImage* out, int w, int h) {
  size_t size = 0;
  void* mem = vips_image_write_to_memory(out, &size);
  const bool ok = mem && out->Xsize == w && out->Ysize == h;
  benchmark::DoNotOptimize(mem);
  g_free(mem);
  return ok;
}

// Each offset from the centre scaled by base + coefficient x its normalised squared distance,
// as the fish-eye's second mapping does, then sampled bilinearly.
bool FishEye(VipsImage* in) {
  const int w = in->Xsize, h = in->Ysize;
  int cx = 0, cy = 0;
  FishEyeCentre(w, h, cx, cy);
  const double sx = w / 4000.0, sy = h / 3000.0;
  const double rx = std::max(w - cx, cx) / sx, ry = std::max(h - cy, cy) / sy, q = rx * rx + ry * ry;
  const double v = sx * sx * sy * sy * (std::sqrt(q) * 128 / 2500) * (std::sqrt(q) * 2048 / 2500) * 8192;
  Chain c;
  VipsImage *xy, *d, *d2, *r2, *f, *m, *map, *out;
  double shift[2] = {-static_cast<double>(cx), -static_cast<double>(cy)}, one[2] = {1, 1};
  double weights[2] = {sy * sy * kFishEyeCoefficient / v, sx * sx * kFishEyeCoefficient / v}, zero[2] = {0, 0};
  double centre[2] = {static_cast<double>(cx), static_cast<double>(cy)};
  VipsImage *a, *b;
  return c.Keep(vips_xyz(&xy, w, h, nullptr), xy) && c.Keep(vips_linear(xy, &d, one, shift, 2, nullptr), d) &&
         c.Keep(vips_multiply(d, d, &d2, nullptr), d2) && c.Keep(vips_linear(d2, &r2, weights, zero, 2, nullptr), r2) && c.Keep(vips_extract_band(r2, &a, 0, nullptr), a) &&
         c.Keep(vips_extract_band(r2, &b, 1, nullptr), b) && c.Keep(vips_add(a, b, &f, nullptr), f) &&
         c.Keep(vips_linear1(f, &m, 1.0, kFishEyeBase, nullptr), m) && c.Keep(vips_multiply(d, m, &f, nullptr), f) &&
         c.Keep(vips_linear(f, &map, one, centre, 2, nullptr), map) &&
         c.Keep(vips_mapim(in, &out, map, nullptr), out) && Render(out, w, h);
}

bool GaussBlur(VipsImage* in, double sigma) {
  Chain c;
  VipsImage* out;
  return c.Keep(vips_gaussblur(in, &out, sigma, nullptr), out) && Render(out, in->Xsize, in->Ysize);
}

template <int k, class Op>
void RunPeer(benchmark::State& state, const std::string& label, Op op) {
  VipsImage* photo = VipsEffectPhoto(k);
  if (!photo) return state.SkipWithError(vips_error_buffer());
  bool ok = true;
  Measure(state, [&] { ok = op(photo) && ok; }, static_cast<double>(photo->Xsize) * photo->Ysize);
  if (!ok) return state.SkipWithError(vips_error_buffer());
  state.SetLabel(label);
}

template <int k>
void BM_VipsFishEye(benchmark::State& state) {
  RunPeer<k>(state, "vips_mapim (bilinear) over a radial map from vips_xyz", FishEye);
}
template <int k>
void BM_VipsMiniature(benchmark::State& state) {
  const double sigma = MiniatureSigma(kEffectSizes[k].height);
  RunPeer<k>(state, "vips_gaussblur, sigma " + std::to_string(sigma), [sigma](VipsImage* in) { return GaussBlur(in, sigma); });
}
template <int k>
void BM_VipsBackgroundBlur(benchmark::State& state) {
  const double sigma = BackgroundSigma(kEffectSizes[k].height);
  RunPeer<k>(state, "vips_gaussblur, sigma " + std::to_string(sigma), [sigma](VipsImage* in) { return GaussBlur(in, sigma); });
}

const bool registered = RegisterEffects(0, "vips", BM_VipsFishEye<0>, BM_VipsMiniature<0>, BM_VipsBackgroundBlur<0>) &&
                        RegisterEffects(1, "vips", BM_VipsFishEye<1>, BM_VipsMiniature<1>, BM_VipsBackgroundBlur<1>);

}  // namespace
