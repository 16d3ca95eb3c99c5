// The vector rows of the sRGB <-> Adobe RGB transfer against the plain transfer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "phototune/image/ColorRows.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"

using namespace phototune::kernel;
using phototune::color::FastEncoder;

#if PHOTOTUNE_SIMD_X86
namespace {

// Each value through the vector encoder, 24 at a time so that every one of them passes
// through each lane position over the run; answers the first value it gets wrong.
__attribute__((target("avx2"))) bool VectorEncodesAs(const FastEncoder& enc, const std::vector<double>& values,
                                                     double& wrong) {
  const FastEncoder::Parts parts = enc.GetParts();
  for (size_t i = 0; i + 24 <= values.size(); i += 24) {
    __m256d x[6];
    __m128i out[6];
    for (int k = 0; k < 6; ++k) x[k] = _mm256_loadu_pd(&values[i + 4 * k]);
    EncodeAvx2<6>(enc, parts, x, out);
    for (int k = 0; k < 6; ++k) {
      alignas(16) int n[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(n), out[k]);
      for (int l = 0; l < 4; ++l)
        if (n[l] != enc.Encode(values[i + 4 * k + l])) {
          wrong = values[i + 4 * k + l];
          return false;
        }
    }
  }
  return true;
}

}  // namespace

// On both sides of every threshold, at the edges of the band where the encoder takes the
// exact transform, between thresholds, and outside the curve's range, for both curves and
// every target scale. Seven values per threshold shift each kind of value one lane on.
TEST(ColorRows, VectorEncoderEqualsEncoder) {
  if (!phototune::simd::HasAvx2()) GTEST_SKIP();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
  for (int scale : {1, 64, 256}) {
    for (const FastEncoder* e : {&phototune::color::SrgbEncoderFor(scale), &phototune::color::AdobeEncoderFor(scale)}) {
      std::vector<double> values = {0.0,    -0.0, -0.5, -inf, inf, nan, FastEncoder::kLow,
                                    std::nextafter(FastEncoder::kLow, 0.0), 2.0, std::nextafter(2.0, 0.0), 1.0,
                                    std::nextafter(1.0, 2.0), 0.00313, 0.0031308, 0.003131, 0.003132, 1e-300};
      const int max = 255 * scale;
      for (int m = 1; m <= max; ++m) {
        const double t = e->Threshold(m), next = m < max ? e->Threshold(m + 1) : 1.5;
        const double up = t * (1.0 + 1e-9), down = t * (1.0 - 1e-9);
        for (double x : {t, std::nextafter(t, 0.0), up, std::nextafter(up, 0.0), down, std::nextafter(down, 0.0),
                         (t + next) / 2})
          values.push_back(x);
      }
      values.resize(values.size() + 23, 0.5);  // whole groups of 24
      double wrong = 0;
      EXPECT_TRUE(VectorEncodesAs(*e, values, wrong)) << "scale " << scale << " x " << wrong;
    }
  }
}

namespace {

// Rows of every width from 1 to 17 and one of 40, samples random or extreme, through the
// vector row and through the plain transfer pixel by pixel. The vector row must do the
// whole groups of eight, give the plain samples there, and leave every other byte alone.
template <class D, int K>
void ExpectRowsEqualPlain(int source, int target) {
  using DT = typename D::Sample;
  constexpr int dc = D::kChannels;
  const FastTransfer<SrcKind::U16Round, K> xf(source, target);
  ASSERT_TRUE(xf.mode == Mode::AdobeToSrgb || xf.mode == Mode::SrgbToAdobe);
  const int extremes[] = {0, 1, 255, 256, 32768, 65279, 65280, 65281, 65535};
  std::mt19937 rng(static_cast<unsigned>(source * 31 + target * 7 + K));
  std::uniform_int_distribution<int> any(0, 65535), pick(0, 11);
  std::vector<int> widths;
  for (int w = 1; w <= 17; ++w) widths.push_back(w);
  widths.push_back(40);
  for (const int w : widths)
    for (int trial = 0; trial < 24; ++trial) {
      std::vector<uint16_t> src(static_cast<size_t>(w) * 3);
      for (auto& v : src) {
        const int p = pick(rng);
        v = static_cast<uint16_t>(p < 9 ? extremes[p] : any(rng));
      }
      std::vector<DT> got(static_cast<size_t>(w) * dc + 8);
      for (auto& v : got) v = static_cast<DT>(rng());
      std::vector<DT> want = got;
      const int done = ColorRowSimd<SrcKind::U16Round, K, QORImageaRAW8_8, D>(xf, src.data(), got.data(), w);
      ASSERT_EQ(done, w / 8 * 8) << "width " << w;
      for (int x = 0; x < done; ++x) {
        int o[3];
        xf.Convert(src[3 * x], src[3 * x + 1], src[3 * x + 2], o[0], o[1], o[2]);
        want[static_cast<size_t>(x) * dc + D::kR] = static_cast<DT>(o[0]);
        want[static_cast<size_t>(x) * dc + D::kG] = static_cast<DT>(o[1]);
        want[static_cast<size_t>(x) * dc + D::kB] = static_cast<DT>(o[2]);
      }
      ASSERT_EQ(got, want) << "width " << w << " trial " << trial << " spaces " << source << "->" << target;
    }
}

}  // namespace

// Both directions, 8.8 targets at both scales and 8-bit targets in three layouts.
TEST(ColorRows, VectorRowsEqualPlainTransfer) {
  if (!phototune::simd::HasAvx2()) GTEST_SKIP();
  const int adobe = QORImageBase::AdobeRGB, srgb = QORImageBase::sRGB;
  for (const auto& [from, to] : {std::pair{adobe, srgb}, std::pair{srgb, adobe}}) {
    ExpectRowsEqualPlain<QORImagesRAW8_8, 256>(from, to);
    ExpectRowsEqualPlain<QORImageEXSRGB48, 64>(from, to);
    ExpectRowsEqualPlain<QORImagesRAW8_0, 1>(from, to);
    ExpectRowsEqualPlain<QORImagesDIB8_0, 1>(from, to);
    ExpectRowsEqualPlain<QORImagesBGRA8_0, 1>(from, to);
  }
}
#endif
