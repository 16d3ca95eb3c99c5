#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "phototune/image/ChannelTransfer.h"
#include "phototune/image/QORImage.h"
#include "phototune/image/SimdRows.h"

// Nearest-neighbour and area-average resampling, as reference and fast versions.
namespace phototune::kernel {

inline void CheckSides(int ws, int hs, int wd, int hd) {
  if (ws <= 0 || hs <= 0 || wd <= 0 || hd <= 0) throw QORException(QORException::QOREX_PARAMETER);
}

// Source index of target index i: floor(i * src / dst), in doubles when a side is large.
inline int NearestIndex(int i, int srcSide, int dstSide, bool wide) {
  if (wide) return static_cast<int>(static_cast<double>(i) * srcSide / dstSide);
  return i * srcSide / dstSide;
}
inline bool WideIndices(int ws, int hs, int wd, int hd) {
  return std::max(std::max(ws, hs), std::max(wd, hd)) > 40000;
}

template <SrcKind SK, int K, class S, class D>
void ResizeNNRef(S& src, D& dst, int wd, int hd) {
  const int ws = src.GetWidth(), hs = src.GetHeight();
  CheckSides(ws, hs, wd, hd);
  const Transfer<SK, K> xf(src.GetColorSpace(), dst.GetColorSpace());
  dst.Create(wd, hd);
  const bool wide = WideIndices(ws, hs, wd, hd);
  for (int i = 0; i < hd; ++i) {
    const int y = NearestIndex(i, hs, hd, wide);
    for (int j = 0; j < wd; ++j) {
      const int x = NearestIndex(j, ws, wd, wide);
      int r, g, b, o0, o1, o2;
      src.GetPixelRaw(x, y, r, g, b);
      xf.Ref(r, g, b, o0, o1, o2);
      dst.SetPixelRaw(j, i, o0, o1, o2);
    }
  }
}

// Floor indices computed exactly in 64 bits, which equals both index rules.
inline std::vector<int> NearestTable(int srcSide, int dstSide, int step) {
  std::vector<int> t(static_cast<size_t>(dstSide));
  for (int i = 0; i < dstSide; ++i)
    t[i] = static_cast<int>(static_cast<int64_t>(i) * srcSide / dstSide) * step;
  return t;
}

// Whether a row of S halves into D by moving whole pixels: three samples in the same
// order, 8-bit samples kept as they are or 8.8 samples only capped at 255.0.
template <SrcKind SK, int K, class S, class D>
inline constexpr bool kHalvesByPixels =
    S::kChannels == 3 && D::kChannels == 3 && std::is_same_v<typename S::Sample, typename D::Sample> &&
    S::kR == D::kR && S::kG == D::kG && S::kB == D::kB &&
    ((SK == SrcKind::U8 && K == 1 && sizeof(typename S::Sample) == 1) ||
     (SK != SrcKind::U8 && K == 256 && sizeof(typename S::Sample) == 2));

#if PHOTOTUNE_SIMD_X86
// Shuffle of 16 source bytes from byte `from` into target bytes `to`.. of a halved row of
// three-byte pixels: target byte m is source byte 6 (m / 3) + m % 3; -128 leaves it zero.
constexpr simd::Mask16 HalveMask(int to, int from) {
  simd::Mask16 m{};
  for (int j = 0; j < 16; ++j) {
    const int src = 6 * ((to + j) / 3) + (to + j) % 3 - from;
    m.b[j] = static_cast<signed char>(src >= 0 && src < 16 ? src : -128);
  }
  return m;
}

// Eight target pixels from sixteen source pixels at a time: 48 bytes in, 24 out, every
// access inside both rows. Answers the pixels done.
__attribute__((target("ssse3"))) inline int HalveRow3x8(const uint8_t* __restrict s, uint8_t* __restrict d,
                                                        int wd) {
  static constexpr simd::Mask16 kLo0 = HalveMask(0, 0), kLo1 = HalveMask(0, 16), kHi1 = HalveMask(16, 16),
                                kHi2 = HalveMask(16, 32);
  const __m128i lo0 = simd::LoadMask(kLo0), lo1 = simd::LoadMask(kLo1), hi1 = simd::LoadMask(kHi1),
                hi2 = simd::LoadMask(kHi2);
  int j = 0;
  for (; j + 8 <= wd; j += 8) {
    // Source lines asked for some way ahead: measured a few per cent faster than the
    // hardware's own prefetch alone.
    _mm_prefetch(reinterpret_cast<const char*>(s + 6 * j + 768), _MM_HINT_T0);
    const auto* p = reinterpret_cast<const __m128i*>(s + 6 * j);
    const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1), c = _mm_loadu_si128(p + 2);
    const __m128i lo = _mm_or_si128(_mm_shuffle_epi8(a, lo0), _mm_shuffle_epi8(b, lo1));
    const __m128i hi = _mm_or_si128(_mm_shuffle_epi8(b, hi1), _mm_shuffle_epi8(c, hi2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * j), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * j + 16), hi);
  }
  return j;
}
#endif

// Every other pixel of a row whose width is twice the target's: one wide load and
// store a pixel, whose extra sample is the next target pixel's first and written over
// by it. Answers the pixels done, all but the last, which the caller's loop writes.
template <class T>
int HalveRowByPixels(const T* __restrict s, T* __restrict d, int wd) {
  int j = 0;
  if constexpr (sizeof(T) == 1) {
#if PHOTOTUNE_SIMD_X86
    if (simd::HasSsse3()) j = HalveRow3x8(s, d, wd);
#endif
    for (; j + 1 < wd; ++j) {
      uint32_t v;
      std::memcpy(&v, s + 6 * j, sizeof v);
      std::memcpy(d + 3 * j, &v, sizeof v);
    }
  } else {
#if defined(__x86_64__)
    const __m128i cap = _mm_set1_epi16(static_cast<short>(255 * 256));
    for (; j + 1 < wd; ++j) {
      __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 6 * j));
      v = _mm_sub_epi16(v, _mm_subs_epu16(v, cap));  // the smaller of v and the cap
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * j), v);
    }
#endif
  }
  return j;
}

template <SrcKind SK, int K, class S, class D>
void ResizeNNFast(S& src, D& dst, int wd, int hd) {
  const int ws = src.GetWidth(), hs = src.GetHeight();
  CheckSides(ws, hs, wd, hd);
  const FastTransfer<SK, K> xf(src.GetColorSpace(), dst.GetColorSpace());
  using DT = typename D::Sample;
  // Three-sample pixels are written whole, every row of them below.
  if (D::kChannels == 3 && xf.mode != Mode::Invalid) dst.CreateForOverwrite(wd, hd);
  else dst.Create(wd, hd);
  xf.Check();
  constexpr int dc = D::kChannels;
  const std::vector<int> xs = NearestTable(ws, wd, S::kChannels);
  const std::vector<int> ys = NearestTable(hs, hd, 1);
  const int* __restrict xi = xs.data();
  for (int i = 0; i < hd; ++i) {
    DT* __restrict d = dst.RowPtr(i);
    if (D::kChannels == 3 && i > 0 && ys[i] == ys[i - 1]) {
      // A repeated source row gives a repeated target row (three-sample pixels hold no
      // fourth byte that must stay untouched).
      std::memcpy(d, dst.RowPtr(i - 1), static_cast<size_t>(wd) * D::kBpp);
      continue;
    }
    const auto* __restrict s = src.RowPtr(ys[i]);
    if (xf.mode == Mode::Equal) {
      int j = 0;
      if constexpr (kHalvesByPixels<SK, K, S, D>)
        if (ws == 2 * wd) j = HalveRowByPixels(s, d, wd);
      for (d += j * dc; j < wd; ++j, d += dc) {
        const auto* p = s + xi[j];
        d[D::kR] = static_cast<DT>(xf.Equal(p[S::kR]));
        d[D::kG] = static_cast<DT>(xf.Equal(p[S::kG]));
        d[D::kB] = static_cast<DT>(xf.Equal(p[S::kB]));
      }
    } else {
      for (int j = 0; j < wd; ++j, d += dc) {
        const auto* p = s + xi[j];
        int o0, o1, o2;
        xf.Convert(p[S::kR], p[S::kG], p[S::kB], o0, o1, o2);
        d[D::kR] = static_cast<DT>(o0);
        d[D::kG] = static_cast<DT>(o1);
        d[D::kB] = static_cast<DT>(o2);
      }
    }
  }
}

template <bool Fast, SrcKind SK, int K, class S, class D>
void ResizeNN(S& src, D& dst, int wd, int hd) {
  if constexpr (Fast) ResizeNNFast<SK, K>(src, dst, wd, hd);
  else ResizeNNRef<SK, K>(src, dst, wd, hd);
}

// Grey pixels are copied as they are.
template <class I>
void ResizeNNGrey(I& src, I& dst, int wd, int hd) {
  const int ws = src.GetWidth(), hs = src.GetHeight();
  CheckSides(ws, hs, wd, hd);
  dst.Create(wd, hd);
  const std::vector<int> xs = NearestTable(ws, wd, 1);
  for (int i = 0; i < hd; ++i) {
    const auto* s = src.RowPtr(NearestIndex(i, hs, hd, WideIndices(ws, hs, wd, hd)));
    auto* d = dst.RowPtr(i);
    for (int j = 0; j < wd; ++j) d[j] = s[xs[j]];
  }
}

// The area average reduces only: an enlarging side would give blocks without pixels.
inline void CheckReduction(int ws, int hs, int wd, int hd) {
  CheckSides(ws, hs, wd, hd);
  if (wd > ws || hd > hs) throw QORException(QORException::QOREX_PARAMETER);
}

// Sums are 64-bit: blocks of any size average without overflow.
template <SrcKind SK, int K, class S, class D>
void ResizeAveRef(S& src, D& dst, int wd, int hd) {
  const int ws = src.GetWidth(), hs = src.GetHeight();
  CheckReduction(ws, hs, wd, hd);
  const Transfer<SK, K> xf(src.GetColorSpace(), dst.GetColorSpace());
  dst.Create(wd, hd);
  const double ry = static_cast<double>(hs) / hd, rx = static_cast<double>(ws) / wd;
  const int by = static_cast<int>(ry), bx = static_cast<int>(rx);
  const int64_t area = static_cast<int64_t>(by) * bx;
  for (int i = 0; i < hd; ++i) {
    const int y0 = static_cast<int>(i * ry);
    if (y0 + by > hs) return;
    for (int j = 0; j < wd; ++j) {
      const int x0 = static_cast<int>(j * rx);
      if (x0 + bx > ws) break;
      int64_t s0 = 0, s1 = 0, s2 = 0;
      for (int y = y0; y < y0 + by; ++y)
        for (int x = x0; x < x0 + bx; ++x) {
          int r, g, b, o0, o1, o2;
          src.GetPixelRaw(x, y, r, g, b);
          xf.Ref(r, g, b, o0, o1, o2);
          s0 += o0;
          s1 += o1;
          s2 += o2;
        }
      dst.SetPixelRaw(j, i, static_cast<int>(s0 / area), static_cast<int>(s1 / area),
                      static_cast<int>(s2 / area));
    }
  }
}

// Column sums over the block's rows, then one sum per block; Acc is 32-bit when the
// largest possible block sum fits.
template <class Acc, SrcKind SK, int K, class S, class D>
void ResizeAveFastWith(S& src, D& dst, int wd, int hd, const FastTransfer<SK, K>& xf) {
  const int ws = src.GetWidth(), hs = src.GetHeight();
  const double ry = static_cast<double>(hs) / hd, rx = static_cast<double>(ws) / wd;
  const int by = static_cast<int>(ry), bx = static_cast<int>(rx);
  const Acc area = static_cast<Acc>(by) * bx;
  using DT = typename D::Sample;
  constexpr int sc = S::kChannels, dc = D::kChannels;
  // Blocks that fit inside the row, and their starting columns.
  std::vector<int> x0s;
  for (int j = 0; j < wd; ++j) {
    const int x0 = static_cast<int>(j * rx);
    if (x0 + bx > ws) break;
    x0s.push_back(x0);
  }
  const int blocks = static_cast<int>(x0s.size());
  const int cols = blocks > 0 ? x0s.back() + bx : 0;
  std::vector<Acc> acc(static_cast<size_t>(cols) * 3);
  for (int i = 0; i < hd; ++i) {
    const int y0 = static_cast<int>(i * ry);
    if (y0 + by > hs) return;
    std::fill(acc.begin(), acc.end(), Acc(0));
    Acc* __restrict a = acc.data();
    for (int y = y0; y < y0 + by; ++y) {
      const auto* __restrict s = src.RowPtr(y);
      if (xf.mode == Mode::Equal) {
        for (int x = 0; x < cols; ++x) {
          const auto* p = s + x * sc;
          a[x * 3] += xf.Equal(p[S::kR]);
          a[x * 3 + 1] += xf.Equal(p[S::kG]);
          a[x * 3 + 2] += xf.Equal(p[S::kB]);
        }
      } else {
        for (int k = 0; k < blocks; ++k)
          for (int x = x0s[k]; x < x0s[k] + bx; ++x) {
            const auto* p = s + x * sc;
            int o0, o1, o2;
            xf.Convert(p[S::kR], p[S::kG], p[S::kB], o0, o1, o2);
            a[x * 3] += o0;
            a[x * 3 + 1] += o1;
            a[x * 3 + 2] += o2;
          }
      }
    }
    DT* __restrict d = dst.RowPtr(i);
    for (int k = 0; k < blocks; ++k, d += dc) {
      Acc s0 = 0, s1 = 0, s2 = 0;
      for (int x = x0s[k]; x < x0s[k] + bx; ++x) {
        s0 += a[x * 3];
        s1 += a[x * 3 + 1];
        s2 += a[x * 3 + 2];
      }
      d[D::kR] = static_cast<DT>(s0 / area);
      d[D::kG] = static_cast<DT>(s1 / area);
      d[D::kB] = static_cast<DT>(s2 / area);
    }
  }
}

template <SrcKind SK, int K, class S, class D>
void ResizeAveFast(S& src, D& dst, int wd, int hd) {
  const int ws = src.GetWidth(), hs = src.GetHeight();
  CheckReduction(ws, hs, wd, hd);
  const FastTransfer<SK, K> xf(src.GetColorSpace(), dst.GetColorSpace());
  dst.Create(wd, hd);
  xf.Check();
  const int64_t area = static_cast<int64_t>(hs / hd) * (ws / wd);
  if (area * (255 * K) <= INT_MAX) ResizeAveFastWith<uint32_t>(src, dst, wd, hd, xf);
  else ResizeAveFastWith<int64_t>(src, dst, wd, hd, xf);
}

template <bool Fast, SrcKind SK, int K, class S, class D>
void ResizeAve(S& src, D& dst, int wd, int hd) {
  if constexpr (Fast) ResizeAveFast<SK, K>(src, dst, wd, hd);
  else ResizeAveRef<SK, K>(src, dst, wd, hd);
}

// Target size for a short side of n: portrait gives width n, otherwise height n.
inline void ShortFixSize(int ws, int hs, int n, int& wd, int& hd) {
  if (n <= 0 || ws <= 0 || hs <= 0) throw QORException(QORException::QOREX_PARAMETER);
  const double longSide = ws < hs ? static_cast<double>(n) / ws * hs + 0.5
                                  : static_cast<double>(n) / hs * ws + 0.5;
  if (longSide >= 2147483648.0) throw QORException(QORException::QOREX_PARAMETER);
  if (ws < hs) {
    wd = n;
    hd = static_cast<int>(longSide);
  } else {
    hd = n;
    wd = static_cast<int>(longSide);
  }
}

}  // namespace phototune::kernel
