// 3D table application against LittleCMS applying the same nodes. The peer runs with its
// optimiser on, told to keep our grid: it resamples the table at the same nodes, so both
// sides interpolate tetrahedrally over equal grids, 16 bits in and out.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BenchMeasure.h"
#include "phototune/image/QORImagesRGB16.h"

using namespace phototune::bench;

namespace {

constexpr size_t kSamples = static_cast<size_t>(kWidth) * kHeight * 3;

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

// The same nodes as a 16-bit CLUT stage (0..65535 scale) in a device link. The optimiser
// resamples it at our grid; the white fix-up is off so that no node changes.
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
                                       cmsFLAGS_GRIDPOINTS(L::kGrid) | cmsFLAGS_NOWHITEONWHITEFIXUP);
  cmsCloseProfile(link);
  return t;
}

// One table with the peer's transform and its input: our samples moved into its domain,
// which spans 0..65535 from node 0 to the last node (outside the timing). Samples beyond
// our table's last entry are clamped as our kernel clamps them.
template <class L, class Table>
struct LutCase {
  Table lut;
  std::vector<uint16_t> lcmsIn;
  cmsHTRANSFORM transform;
  LutCase() {
    FillCorrection(static_cast<L&>(lut));
    transform = LcmsTransformFor(static_cast<const L&>(lut));
    lcmsIn.resize(kSamples);
    const uint16_t* s = Source<QORImagesRAW8_8>().RowPtr(0);
    const double low = L::Nominal(0) * 256.0, span = L::Nominal(L::kGrid - 1) * 256.0 - low;
    const double top = static_cast<double>(L::kMaxSample) * 256 / L::kScale;
    for (size_t i = 0; i < kSamples; ++i)
      lcmsIn[i] = static_cast<uint16_t>(std::lround((std::min<double>(s[i], top) - low) / span * 65535.0));
  }
  ~LutCase() { cmsDeleteTransform(transform); }
};
template <class L, class Table>
LutCase<L, Table>& Case() {
  static LutCase<L, Table> c;
  return c;
}

QORImagesRAW8_8& Target() {
  static QORImagesRAW8_8 target;
  if (!target.GetImagePtr()) target.Create(kWidth, kHeight);
  return target;
}
std::vector<uint16_t>& LcmsOut() {
  static std::vector<uint16_t> out(kSamples);
  return out;
}

// Largest difference of the two whole results at 8 bits.
template <class L, class Table>
int MaxDifference8() {
  LutCase<L, Table>& c = Case<L, Table>();
  QORImagesRAW8_8& target = Target();
  Source<QORImagesRAW8_8>().Apply3DLUT(&target, &c.lut);
  cmsDoTransform(c.transform, c.lcmsIn.data(), LcmsOut().data(), kWidth * kHeight);
  int worst = 0;
  const uint16_t* ours = target.RowPtr(0);
  for (size_t i = 0; i < kSamples; ++i) {
    const int a = (ours[i] + 128) >> 8;
    const int b = static_cast<int>(std::lround(LcmsOut()[i] * 255.0 / 65535.0));
    worst = std::max(worst, std::abs(a - b));
  }
  return worst;
}

template <class L, class Table>
void BM_LutOurs(benchmark::State& state) {
  QORImagesRAW8_8& src = Source<QORImagesRAW8_8>();
  QORImagesRAW8_8& target = Target();
  Table& lut = Case<L, Table>().lut;
  Measure(state, [&] { src.Apply3DLUT(&target, &lut); });
  const std::string grid = std::to_string(L::kGrid);
  state.SetLabel("tetrahedral over " + grid + "^3 nodes, 8.8 samples, cells computed, AVX2 where the machine has it");
}

template <class L, class Table>
void BM_LutLcms(benchmark::State& state) {
  static const int diff = MaxDifference8<L, Table>();
  LutCase<L, Table>& c = Case<L, Table>();
  uint16_t* out = LcmsOut().data();
  Measure(state, [&] { cmsDoTransform(c.transform, c.lcmsIn.data(), out, kWidth * kHeight); });
  state.counters["max_diff_8bit"] = diff;
  state.counters["check_tolerance"] = 1;
  const std::string grid = std::to_string(L::kGrid);
  state.SetLabel("optimised 16-bit device link resampled at the same " + grid + "^3 nodes, tetrahedral");
}

}  // namespace

BENCHMARK(BM_LutOurs<QOR3DRGBBase, QOR3DRGB>)->Name("lut17_16bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LutLcms<QOR3DRGBBase, QOR3DRGB>)->Name("lut17_16bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LutOurs<QOR3DexsRGBBase, QOR3DexsRGB>)->Name("lut33_16bit/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LutLcms<QOR3DexsRGBBase, QOR3DexsRGB>)->Name("lut33_16bit/lcms2")->Unit(benchmark::kMillisecond)->UseRealTime();
