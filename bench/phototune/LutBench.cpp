// 3D table application against LittleCMS applying the same table as a CLUT stage.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "BenchPictures.h"
#include "phototune/image/QORImagesRGB16.h"

using namespace phototune::bench;

namespace {

// A smooth non-trivial correction: a gamma and a little channel mixing.
template <class L>
void FillCorrection(L& lut) {
  for (int r = 0; r < L::kGrid; ++r)
    for (int g = 0; g < L::kGrid; ++g)
      for (int b = 0; b < L::kGrid; ++b) {
        auto nominal = [](int k) { return std::clamp(L::Nominal(k), 0, 255) / 255.0; };
        const double R = nominal(r), G = nominal(g), B = nominal(b);
        const double out[3] = {std::pow(0.9 * R + 0.1 * G, 0.8), std::pow(G, 0.9),
                               std::pow(0.2 * R + 0.8 * B, 1.1)};
        const int i = ((r * L::kGrid + g) * L::kGrid + b) * 3;
        lut.SetGridDataRaw(i, static_cast<int>(out[0] * 255 * L::kScale),
                           static_cast<int>(out[1] * 255 * L::kScale),
                           static_cast<int>(out[2] * 255 * L::kScale));
      }
}

// The same nodes as a 16-bit CLUT stage (0..65535 scale) in a device link.
template <class L>
cmsHTRANSFORM LcmsTransformFor(const L& lut) {
  std::vector<cmsUInt16Number> table(L::kNodeSamples);
  for (int i = 0; i < L::kNodeSamples; ++i) {
    const double v = static_cast<double>(lut.GetGridDataRaw(i)) / (255.0 * L::kScale);
    table[i] = static_cast<cmsUInt16Number>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5);
  }
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 3);
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocCLut16bit(nullptr, L::kGrid, 3, 3, table.data()));
  cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, cmsSigRgbData);
  cmsSetPCS(link, cmsSigRgbData);
  cmsWriteTag(link, cmsSigAToB0Tag, pipe);
  cmsPipelineFree(pipe);
  cmsHTRANSFORM t = cmsCreateTransform(link, TYPE_RGB_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  cmsCloseProfile(link);
  return t;
}

struct Pictures {
  QORImagesRAW8_8 source, target;
  std::vector<uint16_t> lcmsIn, lcmsOut;
  Pictures() {
    Generate(source);
    target.Create(kWidth, kHeight);
    lcmsOut.resize(static_cast<size_t>(kWidth) * kHeight * 3);
  }
  // The peer's grid spans 0..65535 from node 0 to the last node.
  template <class L>
  void PrepareLcmsInput() {
    const size_t n = static_cast<size_t>(kWidth) * kHeight * 3;
    lcmsIn.resize(n);
    const uint16_t* s = source.RowPtr(0);
    const double low = L::Nominal(0), span = L::Nominal(L::kGrid - 1) - low;
    for (size_t i = 0; i < n; ++i)
      lcmsIn[i] = static_cast<uint16_t>(std::lround((s[i] / 256.0 - low) / span * 65535.0));
  }
};
Pictures& Shared() {
  static Pictures p;
  return p;
}

// Largest difference of the two results at 8 bits, checked once per table.
template <class L>
int MaxDifference8(const L& lut, cmsHTRANSFORM t, Pictures& p) {
  int worst = 0;
  const uint16_t* ours = p.target.RowPtr(0);
  const size_t n = static_cast<size_t>(kWidth) * 3 * 50;  // the first 50 rows
  cmsDoTransform(t, p.lcmsIn.data(), p.lcmsOut.data(), kWidth * 50);
  for (size_t i = 0; i < n; ++i) {
    const int a = (ours[i] + 128) >> 8;
    const int b = static_cast<int>(std::lround(p.lcmsOut[i] * 255.0 / 65535.0));
    worst = std::max(worst, std::abs(a - b));
  }
  return worst;
}

template <class L, class Table>
void BM_LutOurs(benchmark::State& state) {
  Pictures& p = Shared();
  Table lut;
  FillCorrection(static_cast<L&>(lut));
  p.PrepareLcmsInput<L>();
  for (auto _ : state) {
    p.source.Apply3DLUT(&p.target, &lut);
    benchmark::ClobberMemory();
  }
  cmsHTRANSFORM t = LcmsTransformFor(static_cast<const L&>(lut));
  state.counters["max_diff_8bit"] = MaxDifference8(static_cast<const L&>(lut), t, p);
  cmsDeleteTransform(t);
  state.counters["Mpix/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

template <class L, class Table>
void BM_LutLcms(benchmark::State& state) {
  Pictures& p = Shared();
  Table lut;
  FillCorrection(static_cast<L&>(lut));
  p.PrepareLcmsInput<L>();
  cmsHTRANSFORM t = LcmsTransformFor(static_cast<const L&>(lut));
  for (auto _ : state) {
    cmsDoTransform(t, p.lcmsIn.data(), p.lcmsOut.data(), kWidth * kHeight);
    benchmark::ClobberMemory();
  }
  cmsDeleteTransform(t);
  state.counters["Mpix/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_LutOurs<QOR3DRGBBase, QOR3DRGB>)->Name("lut17_16bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LutLcms<QOR3DRGBBase, QOR3DRGB>)->Name("lut17_16bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LutOurs<QOR3DexsRGBBase, QOR3DexsRGB>)->Name("lut33_16bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LutLcms<QOR3DexsRGBBase, QOR3DexsRGB>)->Name("lut33_16bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
