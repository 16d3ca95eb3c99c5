#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "phototune/image/ConvertKernels.h"
#include "phototune/image/QORImage.h"
#include "phototune/image/SimdRows.h"

// Rotation by an angle in degrees, clockwise on the screen for positive angles.
// Samples move unchanged; only the angle 0 is a copy (with colour spaces), done by the caller.
namespace phototune::kernel {

enum class Turn { Copy, Quarter, MinusQuarter, Half, General };

inline double ReduceAngle(double a) {
  if (std::fabs(a) >= 360.0) a = std::fmod(a, 360.0);
  if (a > 180.0) a -= 360.0;
  if (a < -180.0) a += 360.0;
  return a;
}

inline Turn TurnFor(double a) {
  if (a == 0.0) return Turn::Copy;
  if (std::fabs(a - 90.0) < 0.001) return Turn::Quarter;
  if (std::fabs(a + 90.0) < 0.001) return Turn::MinusQuarter;
  if (std::fabs(a - 180.0) < 0.001 || std::fabs(a + 180.0) < 0.001) return Turn::Half;
  return Turn::General;
}

struct GeneralTurn {
  double C, S, X0, Y0;
  int width, height;
};

inline GeneralTurn GeneralTurnFor(double a, int W, int H) {
  GeneralTurn t;
  const double theta = a * M_PI / 180.0;
  t.C = std::cos(theta);
  t.S = std::sin(theta);
  const double C = t.C, S = t.S;
  t.width = static_cast<int>(std::fabs(W * C) + std::fabs(H * S));
  t.height = static_cast<int>(std::fabs(H * C) + std::fabs(W * S));
  if (a > 0 && a < 90) {
    t.X0 = -((H * C) * S);
    t.Y0 = (H * S) * S;
  } else if (a >= 90 && a < 180) {
    t.X0 = (W * C) * C;
    t.Y0 = H - (W * C) * S;
  } else if (a > -90 && a < 0) {
    t.X0 = (W * S) * S;
    t.Y0 = (W * C) * S;
  } else {
    t.X0 = (H * C) * S + W;
    t.Y0 = (H * C) * C;
  }
  return t;
}

// Target position of source pixel (x, y) for the exact turns.
inline void TurnTarget(Turn turn, int W, int H, int x, int y, int& tx, int& ty) {
  switch (turn) {
    case Turn::Quarter: tx = H - 1 - y; ty = x; break;
    case Turn::MinusQuarter: tx = y; ty = W - 1 - x; break;
    default: tx = W - 1 - x; ty = H - 1 - y; break;
  }
}

template <class I>
void RotateRef(I& src, I& dst, Turn turn, double a) {
  const int W = src.GetWidth(), H = src.GetHeight();
  if (turn != Turn::General) {
    if (turn == Turn::Half) dst.Create(W, H);
    else dst.Create(H, W);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        int r, g, b, tx, ty;
        src.GetPixelRaw(x, y, r, g, b);
        TurnTarget(turn, W, H, x, y, tx, ty);
        dst.SetPixelRaw(tx, ty, r, g, b);
      }
    return;
  }
  const GeneralTurn t = GeneralTurnFor(a, W, H);
  dst.Create(t.width, t.height);
  for (int i = 0; i < t.height; ++i) {
    double sx = i * t.S + t.X0, sy = i * t.C + t.Y0;
    for (int j = 0; j < t.width; ++j) {
      const int x = static_cast<int>(sx), y = static_cast<int>(sy);
      int r = 0, g = 0, b = 0;
      if (x >= 0 && x < W && y >= 0 && y < H) src.GetPixelRaw(x, y, r, g, b);
      dst.SetPixelRaw(j, i, r, g, b);
      sx += t.C;
      sy -= t.S;
    }
  }
}

template <class I>
inline void CopyColour(const typename I::Sample* s, typename I::Sample* d) {
  d[I::kR] = s[I::kR];
  d[I::kG] = s[I::kG];
  d[I::kB] = s[I::kB];
}

#if PHOTOTUNE_SIMD_X86
// The half turn of one row of 3-byte pixels (target pixel W - 1 - x is source pixel x), five
// pixels to a shuffle. Each 16-byte store spills one byte into the target pixel after its
// five, so the groups go from the right end of the source (the left of the target) and the
// pixel after each group's is written after it; the first group, whose spill would leave the
// row, and the pixels that make no whole group go one at a time.
__attribute__((target("ssse3"))) inline void HalfTurnRow3(const uint8_t* __restrict s, uint8_t* __restrict d, int W) {
  // Groups k with 5k + 5 < W: their 16-byte load stays inside the row.
  const int groups = W >= 6 ? (W - 6) / 5 + 1 : 0;
  auto one = [&](int x) {
    uint8_t* t = d + static_cast<ptrdiff_t>(W - 1 - x) * 3;
    t[0] = s[x * 3], t[1] = s[x * 3 + 1], t[2] = s[x * 3 + 2];
  };
  for (int x = groups * 5; x < W; ++x) one(x);
  const __m128i reverse = _mm_setr_epi8(12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2, 15);
  for (int k = groups - 1; k >= 1; --k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k * 15));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + static_cast<ptrdiff_t>(W - 5 - 5 * k) * 3),
                     _mm_shuffle_epi8(v, reverse));
  }
  for (int x = 0; x < std::min(W, groups >= 1 ? 5 : 0); ++x) one(x);
}
#endif

// Exact turns walk the source in tiles so that both sides stay in cache.
template <class I>
void RotateFast(I& src, I& dst, Turn turn, double a) {
  const int W = src.GetWidth(), H = src.GetHeight();
  constexpr int ch = I::kChannels;
  if (turn == Turn::Half) {
    dst.Create(W, H);
#if PHOTOTUNE_SIMD_X86
    if constexpr (ch == 3 && sizeof(typename I::Sample) == 1) {
      if (simd::HasSsse3()) {
        for (int y = 0; y < H; ++y) HalfTurnRow3(src.RowPtr(y), dst.RowPtr(H - 1 - y), W);
        return;
      }
    }
#endif
    for (int y = 0; y < H; ++y) {
      const auto* __restrict s = src.RowPtr(y);
      auto* __restrict d = dst.RowPtr(H - 1 - y) + static_cast<ptrdiff_t>(W - 1) * ch;
      for (int x = 0; x < W; ++x, s += ch, d -= ch) CopyColour<I>(s, d);
    }
    return;
  }
  if (turn == Turn::Quarter || turn == Turn::MinusQuarter) {
    dst.Create(H, W);
    constexpr int tile = 64;
    const bool cw = turn == Turn::Quarter;
    // Target row of source column x: x (clockwise) or W - 1 - x.
    std::vector<typename I::Sample*> rows(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) rows[x] = dst.RowPtr(cw ? x : W - 1 - x);
    for (int y0 = 0; y0 < H; y0 += tile) {
      const int y1 = std::min(H, y0 + tile);
      for (int x0 = 0; x0 < W; x0 += tile) {
        const int x1 = std::min(W, x0 + tile);
        for (int y = y0; y < y1; ++y) {
          const auto* __restrict s = src.RowPtr(y);
          const ptrdiff_t tx = static_cast<ptrdiff_t>(cw ? H - 1 - y : y) * ch;
          for (int x = x0; x < x1; ++x) CopyColour<I>(s + static_cast<ptrdiff_t>(x) * ch, rows[x] + tx);
        }
      }
    }
    return;
  }
  const GeneralTurn t = GeneralTurnFor(a, W, H);
  dst.Create(t.width, t.height);
  using T = typename I::Sample;
  for (int i = 0; i < t.height; ++i) {
    double sx = i * t.S + t.X0, sy = i * t.C + t.Y0;
    T* __restrict d = dst.RowPtr(i);
    for (int j = 0; j < t.width; ++j, d += ch) {
      const int x = static_cast<int>(sx), y = static_cast<int>(sy);
      if (x >= 0 && x < W && y >= 0 && y < H) {
        CopyColour<I>(src.RowPtr(y) + static_cast<ptrdiff_t>(x) * ch, d);
      } else {
        d[I::kR] = d[I::kG] = d[I::kB] = 0;
      }
      sx += t.C;
      sy -= t.S;
    }
  }
}

// The member behind every Rotation: the angle 0 is the same-class copy. An angle
// that is not a number would size the target from NaN, so it is refused.
template <SrcKind SK, class I>
void RotateOrCopy(I& src, I& dst, double angle) {
  if (!std::isfinite(angle)) throw QORException(QORException::QOREX_PARAMETER);
  const double a = ReduceAngle(angle);
  const Turn turn = TurnFor(a);
  if (turn == Turn::Copy) SameClassCopy<true, SK>(src, dst);
  else RotateFast(src, dst, turn, a);
}

}  // namespace phototune::kernel
