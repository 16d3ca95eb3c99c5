#pragma once
#include <cstdint>

#include "phototune/image/ChannelTransfer.h"
#include "phototune/image/ColorTransform.h"
#include "phototune/image/FastColor.h"
#include "phototune/image/LutKernels.h"
#include "phototune/image/SimdRows.h"

// sRGB <-> Adobe RGB over rows of 8.8 R, G, B pixels, eight at a time with AVX2, giving
// every sample the per-pixel transfer gives: the same decoding table, the matrix on the
// same doubles, and for each linear value a guessed sample that is kept only where the
// encoder's thresholds prove it is the one Encode answers; the rest go to Encode itself.
// Lookups are plain loads: on some machines a gather costs more than its four loads.
namespace phototune::kernel {

#if PHOTOTUNE_SIMD_X86

// The low 32 bits of four 64-bit lanes, in order.
__attribute__((target("avx2"))) inline __m128i ColorLow32Avx2(__m256i v) {
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
}

// Encode on N vectors of four values, stage by stage over all of them so that their long
// chains of lookups overlap. Answers Encode's samples, or 0 in the lanes marked in
// unsure[i] (one bit per lane): those whose guess the thresholds do not confirm, or that lie
// beside a threshold or in the junction, where Encode takes the exact transform.
template <int N>
__attribute__((target("avx2"))) inline void GuessAvx2(const color::FastEncoder::Parts& p, const __m256d* x,
                                                      __m128i* out, int* unsure) {
  using E = color::FastEncoder;
  const __m256d low = _mm256_set1_pd(E::kLow), two = _mm256_set1_pd(2.0);
  __m256d inBins[N], v[N], g[N];
  alignas(32) int64_t bin[N][4];
  for (int i = 0; i < N; ++i) {
    inBins[i] = _mm256_and_pd(_mm256_cmp_pd(x[i], low, _CMP_GE_OQ), _mm256_cmp_pd(x[i], two, _CMP_LT_OQ));
    // Lanes outside the bins (NaN too) work on the first one; their answer is chosen at the end.
    v[i] = _mm256_blendv_pd(low, x[i], inBins[i]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bin[i]),
                       _mm256_sub_epi64(_mm256_srli_epi64(_mm256_castpd_si256(v[i]), E::kShift),
                                        _mm256_set1_epi64x(static_cast<long long>(p.binBase))));
  }
  for (int i = 0; i < N; ++i) {
    // Four bins' (x0, a, b, c), turned into one vector of each.
    const __m256d r0 = _mm256_load_pd(&p.curve[bin[i][0]].x0), r1 = _mm256_load_pd(&p.curve[bin[i][1]].x0);
    const __m256d r2 = _mm256_load_pd(&p.curve[bin[i][2]].x0), r3 = _mm256_load_pd(&p.curve[bin[i][3]].x0);
    const __m256d lo01 = _mm256_unpacklo_pd(r0, r1), hi01 = _mm256_unpackhi_pd(r0, r1);
    const __m256d lo23 = _mm256_unpacklo_pd(r2, r3), hi23 = _mm256_unpackhi_pd(r2, r3);
    const __m256d x0 = _mm256_permute2f128_pd(lo01, lo23, 0x20), a = _mm256_permute2f128_pd(hi01, hi23, 0x20);
    const __m256d b = _mm256_permute2f128_pd(lo01, lo23, 0x31), c = _mm256_permute2f128_pd(hi01, hi23, 0x31);
    const __m256d u = _mm256_sub_pd(v[i], x0);
    g[i] = _mm256_add_pd(a, _mm256_mul_pd(u, _mm256_add_pd(b, _mm256_mul_pd(u, c))));
  }
  const __m128i max = _mm_set1_epi32(p.max);
  alignas(16) int at[N][4];
  for (int i = 0; i < N; ++i) {
    out[i] = _mm_max_epi32(_mm_min_epi32(_mm256_cvttpd_epi32(g[i]), max), _mm_setzero_si128());
    _mm_store_si128(reinterpret_cast<__m128i*>(at[i]), out[i]);
  }
  const double* t = p.thresholds;
  const __m256d up = _mm256_set1_pd(1.0 + 1e-9), down = _mm256_set1_pd(1.0 - 1e-9);
  const __m256d jLow = _mm256_set1_pd(p.junctionLow), jHigh = _mm256_set1_pd(p.junctionHigh);
  for (int i = 0; i < N; ++i) {
    // The thresholds of the guess and of the sample above it.
    const __m256d t02 = _mm256_set_m128d(_mm_loadu_pd(t + at[i][2]), _mm_loadu_pd(t + at[i][0]));
    const __m256d t13 = _mm256_set_m128d(_mm_loadu_pd(t + at[i][3]), _mm_loadu_pd(t + at[i][1]));
    const __m256d from = _mm256_unpacklo_pd(t02, t13), next = _mm256_unpackhi_pd(t02, t13);
    // Kept where Encode would not look closer: the negations of its own tests on its own
    // products, so that a kept guess is the sample Encode counts and answers.
    const __m128i n = out[i];
    const __m256d bottom = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpeq_epi32(n, _mm_setzero_si128())));
    const __m256d top = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpeq_epi32(n, max)));
    const __m256d clearBelow = _mm256_or_pd(bottom, _mm256_cmp_pd(x[i], _mm256_mul_pd(from, up), _CMP_GE_OQ));
    const __m256d clearAbove = _mm256_or_pd(top, _mm256_cmp_pd(x[i], _mm256_mul_pd(next, down), _CMP_LT_OQ));
    const __m256d junction =
        _mm256_and_pd(_mm256_cmp_pd(x[i], jLow, _CMP_GE_OQ), _mm256_cmp_pd(x[i], jHigh, _CMP_LE_OQ));
    const __m256d kept = _mm256_andnot_pd(junction, _mm256_and_pd(clearBelow, clearAbove));
    unsure[i] = _mm256_movemask_pd(_mm256_andnot_pd(kept, inBins[i]));
    // Below the bins (and NaN) 0, from 2.0 on the largest sample.
    const __m128i keep = ColorLow32Avx2(_mm256_castpd_si256(inBins[i]));
    const __m128i high = ColorLow32Avx2(_mm256_castpd_si256(_mm256_cmp_pd(x[i], two, _CMP_GE_OQ)));
    out[i] = _mm_or_si128(_mm_and_si128(n, keep), _mm_and_si128(high, max));
  }
}

// Encode on N vectors of four values: the guesses, and Encode itself where they are unsure.
template <int N>
__attribute__((target("avx2"))) inline void EncodeAvx2(const color::FastEncoder& enc,
                                                       const color::FastEncoder::Parts& p, const __m256d* x,
                                                       __m128i* out) {
  int unsure[N];
  GuessAvx2<N>(p, x, out, unsure);
  for (int i = 0; i < N; ++i) {
    if (!unsure[i]) continue;
    alignas(32) double xs[4];
    alignas(16) int ns[4];
    _mm256_store_pd(xs, x[i]);
    _mm_store_si128(reinterpret_cast<__m128i*>(ns), out[i]);
    for (int l = 0; l < 4; ++l)
      if (unsure[i] >> l & 1) ns[l] = enc.Encode(xs[l]);
    out[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(ns));
  }
}

// The transfer on the leading pixels of a row of w 8.8 R, G, B pixels, in groups of eight;
// answers how many it did. 8.8 R, G, B targets are written whole; others (8-bit, four
// channels) sample by sample, leaving their other bytes alone.
template <bool AdobeToSrgb, int DC, int DR, int DG, int DB, class DT>
__attribute__((target("avx2"))) int ColorRowAvx2(const double* decode, const color::FastEncoder& enc,
                                                 const uint16_t* s, DT* d, int w) {
  const color::FastEncoder::Parts parts = enc.GetParts();
  int x = 0;
  for (; x + 8 <= w; x += 8, s += 24) {
    // Linear values of both halves' channels: [half * 3 + channel].
    __m256d lin[6];
    for (int h = 0; h < 2; ++h) {
      const uint16_t* q = s + 12 * h;
      __m256d v[3];
      for (int k = 0; k < 3; ++k)
        v[k] = _mm256_setr_pd(decode[q[k]], decode[q[3 + k]], decode[q[6 + k]], decode[q[9 + k]]);
      __m256d* o = lin + 3 * h;
      if constexpr (AdobeToSrgb) color::AdobeToSrgbMatrix(v[0], v[1], v[2], o[0], o[1], o[2]);
      else color::SrgbToAdobeMatrix(v[0], v[1], v[2], o[0], o[1], o[2]);
    }
    __m128i out[6];
    EncodeAvx2<6>(enc, parts, lin, out);
    const __m256i r = _mm256_set_m128i(out[3], out[0]), g = _mm256_set_m128i(out[4], out[1]),
                  b = _mm256_set_m128i(out[5], out[2]);
    if constexpr (sizeof(DT) == 2 && DC == 3 && DR == 0 && DG == 1 && DB == 2) {
      const __m128i r16 = LutLow16Avx2(r), g16 = LutLow16Avx2(g), b16 = LutLow16Avx2(b);
      auto* o = reinterpret_cast<__m128i*>(d + static_cast<ptrdiff_t>(x) * 3);
      _mm_storeu_si128(o, LutWeaveAvx2<0>(r16, g16, b16));
      _mm_storeu_si128(o + 1, LutWeaveAvx2<1>(r16, g16, b16));
      _mm_storeu_si128(o + 2, LutWeaveAvx2<2>(r16, g16, b16));
    } else {
      alignas(32) int lanes[3][8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), r);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), g);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), b);
      DT* t = d + static_cast<ptrdiff_t>(x) * DC;
      for (int i = 0; i < 8; ++i, t += DC) {
        t[DR] = static_cast<DT>(lanes[0][i]);
        t[DG] = static_cast<DT>(lanes[1][i]);
        t[DB] = static_cast<DT>(lanes[2][i]);
      }
    }
  }
  return x;
}

#endif

// The leading pixels of a converting row done by the vector kernel: 8.8 sources where the
// machine has AVX2; 0 otherwise.
template <SrcKind SK, int K, class S, class D>
int ColorRowSimd([[maybe_unused]] const FastTransfer<SK, K>& xf, [[maybe_unused]] const typename S::Sample* s,
                 [[maybe_unused]] typename D::Sample* d, [[maybe_unused]] int w) {
#if PHOTOTUNE_SIMD_X86
  if constexpr (sizeof(typename S::Sample) == 2) {
    static_assert(S::kChannels == 3 && S::kR == 0 && S::kG == 1 && S::kB == 2);
    if (!simd::HasAvx2()) return 0;
    using DT = typename D::Sample;
    if (xf.mode == Mode::AdobeToSrgb)
      return ColorRowAvx2<true, D::kChannels, D::kR, D::kG, D::kB, DT>(xf.decode, *xf.encoder, s, d, w);
    return ColorRowAvx2<false, D::kChannels, D::kR, D::kG, D::kB, DT>(xf.decode, *xf.encoder, s, d, w);
  }
#endif
  return 0;
}

}  // namespace phototune::kernel
