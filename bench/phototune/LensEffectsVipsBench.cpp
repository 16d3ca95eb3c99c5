// The libvips side of the lens effects, on one thread, from the photo's 8-bit pixels to a new
// picture in memory: the fish-eye as vips_mapim over a radial map that libvips computes
// from pixel coordinates (one mapping where ours makes two), the miniature's and the
// background blur's blur two ways: as vips_gaussblur at the spread of the effect's coarsest
// level over the full picture (what a user of libvips would write), and the way ours works
// (shrink to the coarsest level, blur there, enlarge, blend with the sharp photo through the
// band or object mask), which is the row. Comparable work, not the same pixels.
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

// The mask a blend keeps sharp, made once outside the timing: the miniature's band (the
// middle third of the rows, fading over a sixth on either side) or the object of ObjectMask.
VipsImage* BandMask(int k) {
  static VipsImage* mask[2] = {nullptr, nullptr};
  if (!mask[k]) {
    const int w = kEffectSizes[k].width, h = kEffectSizes[k].height;
    std::vector<uint8_t> m(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      const double d = std::abs(y - h / 2.0) - h / 6.0;  // rows past the band's edge
      const int v = d <= 0 ? 255 : std::max(0, static_cast<int>(255 - d * 255 / (h / 6.0)));
      std::fill_n(m.begin() + static_cast<ptrdiff_t>(y) * w, w, static_cast<uint8_t>(v));
    }
    mask[k] = VipsCopyOf(m.data(), m.size(), w, h, VIPS_FORMAT_UCHAR, 1);
  }
  return mask[k];
}
VipsImage* ObjectVipsMask(int k) {
  static VipsImage* mask[2] = {nullptr, nullptr};
  if (!mask[k]) {
    QORImageY8& m = ObjectMask(k);
    const int w = m.GetWidth(), h = m.GetHeight();
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) std::copy_n(m.RowPtr(y), w, rows.begin() + static_cast<ptrdiff_t>(y) * w);
    mask[k] = VipsCopyOf(rows.data(), rows.size(), w, h, VIPS_FORMAT_UCHAR, 1);
  }
  return mask[k];
}

// Ours' approach in libvips: shrinks to a short side of `coarse` pixels, blurs there with
// sigma 1 (the effect's spread at that size), enlarges back and keeps the photo where the
// mask is set.
bool ShrinkBlurBlend(VipsImage* in, VipsImage* mask, int coarse) {
  Chain c;
  const double f = static_cast<double>(coarse) / std::min(in->Xsize, in->Ysize);
  VipsImage *small, *blurred, *large, *fitted, *out;
  return c.Keep(vips_resize(in, &small, f, "kernel", VIPS_KERNEL_LINEAR, nullptr), small) &&
         c.Keep(vips_gaussblur(small, &blurred, 1.0, nullptr), blurred) &&
         c.Keep(vips_resize(blurred, &large, static_cast<double>(in->Xsize) / small->Xsize, "kernel", VIPS_KERNEL_LINEAR, "vscale",
                            static_cast<double>(in->Ysize) / small->Ysize, nullptr),
                large) &&
         c.Keep(vips_extract_area(large, &fitted, 0, 0, in->Xsize, in->Ysize, nullptr), fitted) &&
         c.Keep(vips_ifthenelse(mask, in, fitted, &out, "blend", TRUE, nullptr), out) &&
         Render(out, in->Xsize, in->Ysize);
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

// The miniature's coarsest level has a short side of 186 pixels, the background blur's 96
// (the spreads of MiniatureSigma and BackgroundSigma are one pixel there).
template <int k>
void BM_VipsMiniatureShrunk(benchmark::State& state) {
  VipsImage* mask = BandMask(k);
  RunPeer<k>(state, "vips_resize (linear) to 186 px, vips_gaussblur sigma 1, vips_resize (linear) back, vips_ifthenelse blend over a band",
             [mask](VipsImage* in) { return ShrinkBlurBlend(in, mask, 186); });
}
template <int k>
void BM_VipsBackgroundBlurShrunk(benchmark::State& state) {
  VipsImage* mask = ObjectVipsMask(k);
  RunPeer<k>(state, "vips_resize (linear) to 96 px, vips_gaussblur sigma 1, vips_resize (linear) back, vips_ifthenelse blend over the object",
             [mask](VipsImage* in) { return ShrinkBlurBlend(in, mask, 960 / (2 * kBlurLevel)); });
}

// The equal approach is the row ("vips"); the full-size Gaussian is the user's alternative.
const bool registered =
    RegisterEffects(0, "vips", BM_VipsFishEye<0>, BM_VipsMiniatureShrunk<0>, BM_VipsBackgroundBlurShrunk<0>) &&
    RegisterEffects(1, "vips", BM_VipsFishEye<1>, BM_VipsMiniatureShrunk<1>, BM_VipsBackgroundBlurShrunk<1>) &&
    RegisterEffects(0, "vips-fullsize", nullptr, BM_VipsMiniature<0>, BM_VipsBackgroundBlur<0>) &&
    RegisterEffects(1, "vips-fullsize", nullptr, BM_VipsMiniature<1>, BM_VipsBackgroundBlur<1>);

}  // namespace
