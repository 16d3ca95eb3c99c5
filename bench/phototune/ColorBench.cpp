// sRGB <-> Adobe RGB against a LittleCMS transform between the two profiles (the 8-bit rows
// speed only: the coefficients of the library are its own; the 16-bit row checks both sides
// against the exact answer). The peer runs with its default optimiser.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BenchMeasure.h"
#include "phototune/image/ColorTransform.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"

using namespace phototune::bench;

namespace {

cmsHPROFILE AdobeProfile() {
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.19921875);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
  cmsFreeToneCurve(gamma);
  return p;
}

cmsHTRANSFORM Transform(bool toAdobe, cmsUInt32Number format) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), adobe = AdobeProfile();
  cmsHTRANSFORM t = toAdobe ? cmsCreateTransform(srgb, format, adobe, format, INTENT_RELATIVE_COLORIMETRIC, 0)
                            : cmsCreateTransform(adobe, format, srgb, format, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsCloseProfile(srgb);
  cmsCloseProfile(adobe);
  return t;
}

// The 8-bit source of one direction, labelled with its colour space.
template <bool ToAdobe>
QORImagesRAW8_0& Source8() {
  static QORImagesRAW8_0 src;
  if (!src.GetImagePtr()) {
    Generate(src);
    src.SetColorSpace(ToAdobe ? QORImageBase::sRGB : QORImageBase::AdobeRGB);
  }
  return src;
}

template <bool ToAdobe>
void BM_Color8Ours(benchmark::State& state) {
  QORImagesRAW8_0& src = Source8<ToAdobe>();
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  QORImagesRAW8_0 dst;
  dst.SetBufferWithoutCopy(out.data(), kWidth, kHeight, kWidth * 3);
  dst.SetColorSpace(ToAdobe ? QORImageBase::AdobeRGB : QORImageBase::sRGB);
  Measure(state, [&] { src.CopyTo(&dst); });
}

template <bool ToAdobe>
void BM_Color8Lcms(benchmark::State& state) {
  QORImagesRAW8_0& src = Source8<ToAdobe>();
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  cmsHTRANSFORM t = Transform(ToAdobe, TYPE_RGB_8);
  Measure(state, [&] { cmsDoTransform(t, src.GetImagePtr(), out.data(), kWidth * kHeight); });
  cmsDeleteTransform(t);
  state.SetLabel("default optimiser (8-bit matrix-shaper)");
}

// The exact answer of the library's own transform for one 16-bit Adobe RGB pixel (samples
// are 256ths of the 0..255 scale), in double precision, rounded to the nearest sample.
void ExactAdobeToSrgb16(const uint16_t* in, int out[3]) {
  using namespace phototune::color;
  double r, g, b;
  AdobeToSrgbMatrix(AdobeDecode(in[0] * 0.00390625), AdobeDecode(in[1] * 0.00390625),
                    AdobeDecode(in[2] * 0.00390625), r, g, b);
  const double rgb[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) out[c] = std::clamp(static_cast<int>(SrgbEncode(rgb[c]) * 256 + 0.5), 0, 65280);
}

// The largest difference, in 8-bit levels, of a 16-bit result from the exact answer, over
// every 61st pixel.
template <class Exact>
int LargestFromExact(const uint16_t* in, const uint16_t* out, double outTop, Exact exact) {
  int largest = 0;
  for (size_t p = 0; p < static_cast<size_t>(kWidth) * kHeight; p += 61) {
    int want[3];
    exact(in + 3 * p, want);
    for (int c = 0; c < 3; ++c)
      largest = std::max(largest, static_cast<int>(std::ceil(std::abs(out[3 * p + c] - want[c]) * 255.0 / outTop)));
  }
  return largest;
}

void BM_Color16Ours(benchmark::State& state) {
  QORImageaRAW8_8& src = Source<QORImageaRAW8_8>();
  std::vector<uint16_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  QORImagesRAW8_8 dst;
  dst.SetBufferWithoutCopy(out.data(), kWidth, kHeight, kWidth * 6);
  Measure(state, [&] { src.CopyTo(&dst); });
  const int largest = LargestFromExact(src.GetImagePtr(), out.data(), 65280.0, ExactAdobeToSrgb16);
  if (largest > 0) return state.SkipWithError("ours differs from the exact answer of the library's transform");
  state.SetLabel("checked: every 61st pixel is the exact answer of the library's transform in double precision");
}

void BM_Color16Lcms(benchmark::State& state) {
  QORImageaRAW8_8& src = Source<QORImageaRAW8_8>();
  std::vector<uint16_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  cmsHTRANSFORM t = Transform(false, TYPE_RGB_16);
  Measure(state, [&] { cmsDoTransform(t, src.GetImagePtr(), out.data(), kWidth * kHeight); });
  cmsDeleteTransform(t);
  // LittleCMS reads the same samples on its 0..65535 scale; its exact answer is the same two
  // profiles transformed in double precision without the optimiser's table.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), adobe = AdobeProfile();
  cmsHTRANSFORM exact =
      cmsCreateTransform(adobe, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  cmsCloseProfile(srgb);
  cmsCloseProfile(adobe);
  state.counters["max_diff_8bit"] =
      LargestFromExact(src.GetImagePtr(), out.data(), 65535.0, [exact](const uint16_t* in, int* want) {
        const double from[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
        double to[3];
        cmsDoTransform(exact, from, to, 1);
        for (int c = 0; c < 3; ++c) want[c] = std::clamp(static_cast<int>(to[c] * 65535.0 + 0.5), 0, 65535);
      });
  cmsDeleteTransform(exact);
  state.SetLabel("default optimiser (16 bits: the profiles resampled into a 33-node table); its difference is "
                 "from the same profiles in double precision, colours outside sRGB clipped at its end");
}

}  // namespace

BENCHMARK(BM_Color8Ours<true>)->Name("srgb_to_adobe_8bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color8Lcms<true>)->Name("srgb_to_adobe_8bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color8Ours<false>)->Name("adobe_to_srgb_8bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color8Lcms<false>)->Name("adobe_to_srgb_8bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color16Ours)->Name("adobe_to_srgb_16bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color16Lcms)->Name("adobe_to_srgb_16bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
