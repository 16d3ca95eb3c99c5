// sRGB <-> Adobe RGB against a LittleCMS transform between the two profiles (speed only:
// the coefficients of the library are its own). The peer runs with its default optimiser.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <vector>

#include "BenchMeasure.h"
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

void BM_Color16Ours(benchmark::State& state) {
  QORImageaRAW8_8& src = Source<QORImageaRAW8_8>();
  std::vector<uint16_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  QORImagesRAW8_8 dst;
  dst.SetBufferWithoutCopy(out.data(), kWidth, kHeight, kWidth * 6);
  Measure(state, [&] { src.CopyTo(&dst); });
}

void BM_Color16Lcms(benchmark::State& state) {
  QORImageaRAW8_8& src = Source<QORImageaRAW8_8>();
  std::vector<uint16_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  cmsHTRANSFORM t = Transform(false, TYPE_RGB_16);
  Measure(state, [&] { cmsDoTransform(t, src.GetImagePtr(), out.data(), kWidth * kHeight); });
  cmsDeleteTransform(t);
  state.SetLabel("default optimiser (16 bits: the profiles resampled into a 33-node table)");
}

}  // namespace

BENCHMARK(BM_Color8Ours<true>)->Name("srgb_to_adobe_8bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color8Lcms<true>)->Name("srgb_to_adobe_8bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color8Ours<false>)->Name("adobe_to_srgb_8bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color8Lcms<false>)->Name("adobe_to_srgb_8bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color16Ours)->Name("adobe_to_srgb_16bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color16Lcms)->Name("adobe_to_srgb_16bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
