#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "phototune/image/QOR3DLUT.h"
#include "phototune/image/QORImage.h"
#include "phototune/image/SimdRows.h"

// Tetrahedral application of a 3D table to 16-bit 8.8 pictures.
namespace phototune::kernel {

// Region of the source to map; a rectangle is clipped to the source, and a target that
// cannot hold the region is refused before anything is written.
struct LutRegion {
  int left, top, right, bottom;
};

template <class I>
LutRegion RegionFor(const I& src, const I& dst, const int* rect) {
  LutRegion r{0, 0, src.GetWidth(), src.GetHeight()};
  if (rect) {
    r.left = std::max(rect[0], 0);
    r.top = std::max(rect[1], 0);
    r.right = std::min(rect[2], src.GetWidth());
    r.bottom = std::min(rect[3], src.GetHeight());
  }
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w > 0 && h > 0 && (dst.GetWidth() < w || dst.GetHeight() < h || !dst.GetImagePtr()))
    throw QORException(QORException::QOREX_PARAMETER);
  return r;
}

// Table entry of a sample: 8.8 as it is for the 17-node table (clamped to its last entry),
// 1/64 steps with the table's bias for the 33-node one.
template <class L>
inline int EntryOf(int v) {
  if constexpr (L::kScale == 256) return v > L::kEntries - 1 ? L::kEntries - 1 : v;
  else return (v >> 2) + L::kEntryBias;
}

template <class L>
inline int StoreOf(int v) {
  if constexpr (L::kScale == 256) {
    return v;
  } else {
    // Results outside the 8.8 range come only from tables beyond 0..255; they are clamped
    // instead of wrapping round to the other end.
    v <<= 2;
    return v < 0 ? 0 : (v > 65280 ? 65280 : v);
  }
}

template <class L>
inline void Tetrahedral(const L& lut, const int32_t* gap, const int32_t* num, int R, int G, int B,
                        int& o0, int& o1, int& o2) {
  constexpr int grid = L::kGrid;
  const int eR = EntryOf<L>(R), eG = EntryOf<L>(G), eB = EntryOf<L>(B);
  const int fR = gap[eR], fG = gap[eG], fB = gap[eB];
  const int base = ((num[eR] * grid + num[eG]) * grid + num[eB]) * 3;
  const int32_t* off = lut.GetGapTablePtr();
  int v1, v2, w0, w1, w2, w3;
  if (fR >= fG) {
    if (fG >= fB) {
      v1 = off[2]; v2 = off[5]; w0 = 1024 - fR; w1 = fR - fG; w2 = fG - fB; w3 = fB;
    } else if (fB >= fR) {
      v1 = off[0]; v2 = off[1]; w0 = 1024 - fB; w1 = fB - fR; w2 = fR - fG; w3 = fG;
    } else {
      v1 = off[2]; v2 = off[1]; w0 = 1024 - fR; w1 = fR - fB; w2 = fB - fG; w3 = fG;
    }
  } else if (fG >= fB) {
    if (fB >= fR) {
      v1 = off[4]; v2 = off[3]; w0 = 1024 - fG; w1 = fG - fB; w2 = fB - fR; w3 = fR;
    } else {
      v1 = off[4]; v2 = off[5]; w0 = 1024 - fG; w1 = fG - fR; w2 = fR - fB; w3 = fB;
    }
  } else {
    v1 = off[0]; v2 = off[3]; w0 = 1024 - fB; w1 = fB - fG; w2 = fG - fR; w3 = fR;
  }
  const auto* n = lut.GetTablePtr() + base;
  const int v3 = off[6];
  o0 = StoreOf<L>((w0 * n[0] + w1 * n[v1] + w2 * n[v2] + w3 * n[v3]) >> 10);
  o1 = StoreOf<L>((w0 * n[1] + w1 * n[v1 + 1] + w2 * n[v2 + 1] + w3 * n[v3 + 1]) >> 10);
  o2 = StoreOf<L>((w0 * n[2] + w1 * n[v1 + 2] + w2 * n[v2 + 2] + w3 * n[v3 + 2]) >> 10);
}

// The cell and the fraction (0..1024) of table entry e, computed as the index tables hold
// them: regular cells are a power of two wide, the last one is one step shorter.
template <class L>
inline void CellOf(int e, int& num, int& gap) {
  constexpr int cell = L::kSpacing * L::kScale;
  static_assert((cell & (cell - 1)) == 0, "regular cells a power of two wide");
  constexpr int lastStart = (L::kGrid - 2) * cell;
  constexpr int lastUnits = (L::kSpacing - 1) * L::kScale;
  const bool last = e >= lastStart;
  num = last ? L::kGrid - 2 : e / cell;
  gap = last ? (e - lastStart) * 1024 / lastUnits : (e % cell) * 1024 / cell;
}

// The corner offsets of the tetrahedron each ordering of the fractions picks, by the key
// 4 (fR >= fG) + 2 (fG >= fB) + (fB >= fR), as Tetrahedral's branches pick them.
struct TetraCorners {
  int32_t v1[8], v2[8];
  explicit TetraCorners(const int32_t* off) {
    // Keys 6 and 7: R >= G >= B; 5: B >= R >= G; 4: R > B > G; 3: G >= B >= R; 2: G > R > B;
    // 1 (and the impossible 0): B > G > R.
    const int first[8] = {0, 0, 4, 4, 2, 0, 2, 2}, second[8] = {3, 3, 5, 3, 1, 1, 5, 5};
    for (int k = 0; k < 8; ++k) v1[k] = off[first[k]], v2[k] = off[second[k]];
  }
};

// Tetrahedral without index tables or branches: the weights come from the sorted fractions,
// which are what every branch's weights are, and the corners from the ordering's key.
template <class L>
inline void TetrahedralComputed(const L& lut, const TetraCorners& corners, int R, int G, int B, int& o0, int& o1,
                                int& o2) {
  constexpr int grid = L::kGrid;
  int nR, nG, nB, fR, fG, fB;
  CellOf<L>(EntryOf<L>(R), nR, fR);
  CellOf<L>(EntryOf<L>(G), nG, fG);
  CellOf<L>(EntryOf<L>(B), nB, fB);
  const int key = (fR >= fG) * 4 + (fG >= fB) * 2 + (fB >= fR);
  const int hi = std::max(fR, std::max(fG, fB)), lo = std::min(fR, std::min(fG, fB));
  const int mid = fR + fG + fB - hi - lo;
  const int w0 = 1024 - hi, w1 = hi - mid, w2 = mid - lo, w3 = lo;
  const int v1 = corners.v1[key], v2 = corners.v2[key], v3 = lut.GetGapTablePtr()[6];
  const auto* n = lut.GetTablePtr() + ((nR * grid + nG) * grid + nB) * 3;
  o0 = StoreOf<L>((w0 * n[0] + w1 * n[v1] + w2 * n[v2] + w3 * n[v3]) >> 10);
  o1 = StoreOf<L>((w0 * n[1] + w1 * n[v1 + 1] + w2 * n[v2 + 1] + w3 * n[v3 + 1]) >> 10);
  o2 = StoreOf<L>((w0 * n[2] + w1 * n[v1 + 2] + w2 * n[v2 + 2] + w3 * n[v3 + 2]) >> 10);
}

#if PHOTOTUNE_SIMD_X86
constexpr int Log2(int v) { return v <= 1 ? 0 : 1 + Log2(v / 2); }

// The low and the high sample of eight 32-bit words, widened as their type says.
template <class T>
__attribute__((target("avx2"))) inline __m256i LutLowAvx2(__m256i v) {
  if constexpr (std::is_signed_v<T>)
    return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
  else
    return _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF));
}
template <class T>
__attribute__((target("avx2"))) inline __m256i LutHighAvx2(__m256i v) {
  if constexpr (std::is_signed_v<T>)
    return _mm256_srai_epi32(v, 16);
  else
    return _mm256_srli_epi32(v, 16);
}

// CellOf on eight samples: their cells and fractions.
template <class L>
__attribute__((target("avx2"))) inline void LutCellsAvx2(__m256i v, __m256i& num, __m256i& gap) {
  constexpr int grid = L::kGrid, cell = L::kSpacing * L::kScale, lastStart = (grid - 2) * cell;
  static_assert(L::kSpacing == 16 && 1024 % L::kScale == 0, "the last cell is 15 steps");
  __m256i e;
  if constexpr (L::kScale == 256)
    e = _mm256_min_epi32(v, _mm256_set1_epi32(L::kEntries - 1));
  else
    e = _mm256_add_epi32(_mm256_srli_epi32(v, 2), _mm256_set1_epi32(L::kEntryBias));
  const __m256i last = _mm256_cmpgt_epi32(e, _mm256_set1_epi32(lastStart - 1));
  num = _mm256_blendv_epi8(_mm256_srli_epi32(e, Log2(cell)), _mm256_set1_epi32(grid - 2), last);
  const __m256i within = _mm256_and_si256(e, _mm256_set1_epi32(cell - 1));
  const __m256i regular = cell >= 1024 ? _mm256_srli_epi32(within, Log2(cell / 1024))
                                       : _mm256_slli_epi32(within, Log2(1024 / cell));
  // (e - lastStart) 1024 / (15 kScale): y / 15 as (y * 69906) >> 20, exact for y < 74898.
  const __m256i y = _mm256_mullo_epi32(_mm256_sub_epi32(e, _mm256_set1_epi32(lastStart)),
                                       _mm256_set1_epi32(1024 / L::kScale));
  const __m256i inLast = _mm256_srli_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(69906)), 20);
  gap = _mm256_blendv_epi8(regular, inLast, last);
}

// Byte shuffles between eight interleaved three-sample 16-bit pixels and their channels.
// Spread: channel c's samples from the eight at 16-bit index `from` of the row go to 32-bit
// lanes 4 (half) .. 4 (half) + 3, zero-extended. Weave: target 16-bit word 8 (part) + t is
// pixel (8 part + t) / 3's channel (8 part + t) % 3, taken from the eight samples of channel c.
constexpr simd::Mask16 LutSpreadMask(int c, int half, int from) {
  simd::Mask16 m{};
  for (int k = 0; k < 4; ++k) {
    const int i = 3 * (4 * half + k) + c - from;
    const bool in = i >= 0 && i < 8;
    m.b[4 * k] = static_cast<signed char>(in ? 2 * i : -128);
    m.b[4 * k + 1] = static_cast<signed char>(in ? 2 * i + 1 : -128);
    m.b[4 * k + 2] = m.b[4 * k + 3] = -128;
  }
  return m;
}
constexpr simd::Mask16 LutWeaveMask(int c, int part) {
  simd::Mask16 m{};
  for (int t = 0; t < 8; ++t) {
    const int q = 8 * part + t;
    const bool in = q % 3 == c;
    m.b[2 * t] = static_cast<signed char>(in ? 2 * (q / 3) : -128);
    m.b[2 * t + 1] = static_cast<signed char>(in ? 2 * (q / 3) + 1 : -128);
  }
  return m;
}

// The eight samples of channel c from the 24 of eight pixels held in a, b, c (8 each).
template <int C>
__attribute__((target("avx2"))) inline __m256i LutSpreadAvx2(__m128i a, __m128i b, __m128i c) {
  static constexpr simd::Mask16 kLa = LutSpreadMask(C, 0, 0), kLb = LutSpreadMask(C, 0, 8),
                                kHb = LutSpreadMask(C, 1, 8), kHc = LutSpreadMask(C, 1, 16);
  const __m128i lo = _mm_or_si128(_mm_shuffle_epi8(a, simd::LoadMask(kLa)), _mm_shuffle_epi8(b, simd::LoadMask(kLb)));
  const __m128i hi = _mm_or_si128(_mm_shuffle_epi8(b, simd::LoadMask(kHb)), _mm_shuffle_epi8(c, simd::LoadMask(kHc)));
  return _mm256_set_m128i(hi, lo);
}

// The low 16 bits of eight 32-bit lanes, in order.
__attribute__((target("avx2"))) inline __m128i LutLow16Avx2(__m256i v) {
  const __m256i pick = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -128, -128, -128, -128, -128, -128, -128, -128, 0,
                                        1, 4, 5, 8, 9, 12, 13, -128, -128, -128, -128, -128, -128, -128, -128);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, pick), 0x08));
}

// Eight words of the interleaved row from the three channels' eight samples each.
template <int Part>
__attribute__((target("avx2"))) inline __m128i LutWeaveAvx2(__m128i r, __m128i g, __m128i b) {
  static constexpr simd::Mask16 kR = LutWeaveMask(0, Part), kG = LutWeaveMask(1, Part), kB = LutWeaveMask(2, Part);
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, simd::LoadMask(kR)), _mm_shuffle_epi8(g, simd::LoadMask(kG))),
                      _mm_shuffle_epi8(b, simd::LoadMask(kB)));
}

// TetrahedralComputed on eight pixels at a time with AVX2 gathers, over the leading pixels
// of a run of n; answers how many it did (never the last pixel, so that the 32-bit loads of
// 16-bit samples stay inside the run; the node table holds one spare sample for the same).
template <class L>
__attribute__((target("avx2"))) int LutRowAvx2(const L& lut, const TetraCorners& corners, const uint16_t* s,
                                               uint16_t* d, int n) {
  using T = std::remove_cv_t<std::remove_pointer_t<decltype(lut.GetTablePtr())>>;
  constexpr int grid = L::kGrid;
  const __m256i v1tab = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(corners.v1));
  const __m256i v2tab = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(corners.v2));
  const __m256i v3 = _mm256_set1_epi32(lut.GetGapTablePtr()[6]);
  const int* nodes = reinterpret_cast<const int*>(lut.GetTablePtr());
  __m128i out[3];
  int x = 0;
  for (; x + 8 < n; x += 8) {
    const auto* row = reinterpret_cast<const __m128i*>(s + static_cast<ptrdiff_t>(x) * 3);
    const __m128i in0 = _mm_loadu_si128(row), in1 = _mm_loadu_si128(row + 1), in2 = _mm_loadu_si128(row + 2);
    __m256i num[3], f[3];
    LutCellsAvx2<L>(LutSpreadAvx2<0>(in0, in1, in2), num[0], f[0]);
    LutCellsAvx2<L>(LutSpreadAvx2<1>(in0, in1, in2), num[1], f[1]);
    LutCellsAvx2<L>(LutSpreadAvx2<2>(in0, in1, in2), num[2], f[2]);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i key = _mm256_or_si256(
        _mm256_or_si256(_mm256_andnot_si256(_mm256_cmpgt_epi32(f[1], f[0]), _mm256_set1_epi32(4)),
                        _mm256_andnot_si256(_mm256_cmpgt_epi32(f[2], f[1]), _mm256_set1_epi32(2))),
        _mm256_andnot_si256(_mm256_cmpgt_epi32(f[0], f[2]), one));
    const __m256i v1 = _mm256_permutevar8x32_epi32(v1tab, key), v2 = _mm256_permutevar8x32_epi32(v2tab, key);
    const __m256i hi = _mm256_max_epi32(f[0], _mm256_max_epi32(f[1], f[2]));
    const __m256i lo = _mm256_min_epi32(f[0], _mm256_min_epi32(f[1], f[2]));
    const __m256i mid = _mm256_sub_epi32(_mm256_add_epi32(f[0], _mm256_add_epi32(f[1], f[2])), _mm256_add_epi32(hi, lo));
    const __m256i w0 = _mm256_sub_epi32(_mm256_set1_epi32(1024), hi), w1 = _mm256_sub_epi32(hi, mid);
    const __m256i w2 = _mm256_sub_epi32(mid, lo), w3 = lo;
    const __m256i g = _mm256_set1_epi32(grid);
    const __m256i base = _mm256_mullo_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(_mm256_mullo_epi32(num[0], g), num[1]), g), num[2]),
        _mm256_set1_epi32(3));
    // Each corner's three samples from two gathers of two samples: the first and second,
    // then the third (with the next node's first beside it).
    const __m256i corner[4] = {base, _mm256_add_epi32(base, v1), _mm256_add_epi32(base, v2), _mm256_add_epi32(base, v3)};
    const __m256i w[4] = {w0, w1, w2, w3};
    __m256i acc[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int k = 0; k < 4; ++k) {
      const __m256i first = _mm256_i32gather_epi32(nodes, corner[k], 2);
      const __m256i third = _mm256_i32gather_epi32(nodes, _mm256_add_epi32(corner[k], _mm256_set1_epi32(2)), 2);
      acc[0] = _mm256_add_epi32(acc[0], _mm256_mullo_epi32(w[k], LutLowAvx2<T>(first)));
      acc[1] = _mm256_add_epi32(acc[1], _mm256_mullo_epi32(w[k], LutHighAvx2<T>(first)));
      acc[2] = _mm256_add_epi32(acc[2], _mm256_mullo_epi32(w[k], LutLowAvx2<T>(third)));
    }
    for (int c = 0; c < 3; ++c) {
      __m256i r = _mm256_srai_epi32(acc[c], 10);
      if constexpr (L::kScale != 256)
        r = _mm256_min_epi32(_mm256_max_epi32(_mm256_slli_epi32(r, 2), _mm256_setzero_si256()), _mm256_set1_epi32(65280));
      out[c] = LutLow16Avx2(r);
    }
    auto* o = reinterpret_cast<__m128i*>(d + static_cast<ptrdiff_t>(x) * 3);
    _mm_storeu_si128(o, LutWeaveAvx2<0>(out[0], out[1], out[2]));
    _mm_storeu_si128(o + 1, LutWeaveAvx2<1>(out[0], out[1], out[2]));
    _mm_storeu_si128(o + 2, LutWeaveAvx2<2>(out[0], out[1], out[2]));
  }
  return x;
}
#endif

// Reference: both cursors walk the region as the rule says, one pixel at a time.
template <class L, class I>
void ApplyLutRef(I& src, I& dst, const L& lut, const int* rect) {
  const LutRegion r = RegionFor(src, dst, rect);
  for (int y = r.top; y < r.bottom; ++y) {
    if (r.left >= r.right) continue;
    src.SetCurrentPointer(r.left, y);
    dst.SetCurrentPointer(0, y - r.top);
    for (int x = r.left; x < r.right; ++x) {
      int R, G, B, o0, o1, o2;
      src.GetPixelRawCurrent(R, G, B);
      Tetrahedral(lut, lut.GetGridGapPtr(), lut.GetGridNumPtr(), R, G, B, o0, o1, o2);
      dst.SetPixelRawCurrent(o0, o1, o2);
      src.SetNextCurrentPointer();
      dst.SetNextCurrentPointer();
    }
  }
}

// Fast: row pointers, cells and corners computed, and one remembered pixel for runs of
// equal colours.
template <class L, class I>
void ApplyLutFast(I& src, I& dst, const L& lut, const int* rect) {
  const LutRegion r = RegionFor(src, dst, rect);
  const TetraCorners corners(lut.GetGapTablePtr());
  for (int y = r.top; y < r.bottom; ++y) {
    const unsigned short* s = src.RowPtr(y) + static_cast<ptrdiff_t>(r.left) * 3;
    unsigned short* d = dst.RowPtr(y - r.top);
    int done = 0;
#if PHOTOTUNE_SIMD_X86
    if (r.right > r.left && simd::HasAvx2()) done = LutRowAvx2(lut, corners, s, d, r.right - r.left);
#endif
    s += static_cast<ptrdiff_t>(done) * 3;
    d += static_cast<ptrdiff_t>(done) * 3;
    int lr = -1, lg = -1, lb = -1, o0 = 0, o1 = 0, o2 = 0;
    for (int x = r.left + done; x < r.right; ++x, s += 3, d += 3) {
      const int R = s[0], G = s[1], B = s[2];
      if (R != lr || G != lg || B != lb) {
        TetrahedralComputed(lut, corners, R, G, B, o0, o1, o2);
        lr = R, lg = G, lb = B;
      }
      d[0] = static_cast<unsigned short>(o0);
      d[1] = static_cast<unsigned short>(o1);
      d[2] = static_cast<unsigned short>(o2);
    }
  }
}

}  // namespace phototune::kernel
