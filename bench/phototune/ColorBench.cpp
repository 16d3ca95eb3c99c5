// sRGB <-> Adobe RGB against a LittleCMS transform between the two profiles (speed only:
// the coefficients of the library are its own).
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <vector>

#include "BenchPictures.h"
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

void Rate(benchmark::State& state) {
  state.counters["Mpix/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

template <bool ToAdobe>
void BM_Color8Ours(benchmark::State& state) {
  static QORImagesRAW8_0 src;
  if (!src.GetImagePtr()) Generate(src);
  src.SetColorSpace(ToAdobe ? QORImageBase::sRGB : QORImageBase::AdobeRGB);
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  QORImagesRAW8_0 dst;
  dst.SetBufferWithoutCopy(out.data(), kWidth, kHeight, kWidth * 3);
  dst.SetColorSpace(ToAdobe ? QORImageBase::AdobeRGB : QORImageBase::sRGB);
  for (auto _ : state) {
    src.CopyTo(&dst);
    benchmark::ClobberMemory();
  }
  Rate(state);
}

template <bool ToAdobe>
void BM_Color8Lcms(benchmark::State& state) {
  static QORImagesRAW8_0 src;
  if (!src.GetImagePtr()) Generate(src);
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  cmsHTRANSFORM t = Transform(ToAdobe, TYPE_RGB_8);
  for (auto _ : state) {
    cmsDoTransform(t, src.GetImagePtr(), out.data(), kWidth * kHeight);
    benchmark::ClobberMemory();
  }
  cmsDeleteTransform(t);
  Rate(state);
}

void BM_Color16Ours(benchmark::State& state) {
  QORImageaRAW8_8 src;
  Generate(src);
  std::vector<uint16_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  QORImagesRAW8_8 dst;
  dst.SetBufferWithoutCopy(out.data(), kWidth, kHeight, kWidth * 6);
  for (auto _ : state) {
    src.CopyTo(&dst);
    benchmark::ClobberMemory();
  }
  Rate(state);
}

void BM_Color16Lcms(benchmark::State& state) {
  QORImageaRAW8_8 src;
  Generate(src);
  std::vector<uint16_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  cmsHTRANSFORM t = Transform(false, TYPE_RGB_16);
  for (auto _ : state) {
    cmsDoTransform(t, src.GetImagePtr(), out.data(), kWidth * kHeight);
    benchmark::ClobberMemory();
  }
  cmsDeleteTransform(t);
  Rate(state);
}

}  // namespace

BENCHMARK(BM_Color8Ours<true>)->Name("srgb_to_adobe_8bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color8Lcms<true>)->Name("srgb_to_adobe_8bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color8Ours<false>)->Name("adobe_to_srgb_8bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color8Lcms<false>)->Name("adobe_to_srgb_8bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color16Ours)->Name("adobe_to_srgb_16bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Color16Lcms)->Name("adobe_to_srgb_16bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
