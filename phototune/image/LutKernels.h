#pragma once
#include <algorithm>

#include "phototune/image/QOR3DLUT.h"
#include "phototune/image/QORImage.h"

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

// Fast: row pointers, and one remembered pixel for runs of equal colours.
template <class L, class I>
void ApplyLutFast(I& src, I& dst, const L& lut, const int* rect) {
  const LutRegion r = RegionFor(src, dst, rect);
  const int32_t* gap = lut.GetGridGapPtr();
  const int32_t* num = lut.GetGridNumPtr();
  for (int y = r.top; y < r.bottom; ++y) {
    const unsigned short* s = src.RowPtr(y) + static_cast<ptrdiff_t>(r.left) * 3;
    unsigned short* d = dst.RowPtr(y - r.top);
    int lr = -1, lg = -1, lb = -1, o0 = 0, o1 = 0, o2 = 0;
    for (int x = r.left; x < r.right; ++x, s += 3, d += 3) {
      const int R = s[0], G = s[1], B = s[2];
      if (R != lr || G != lg || B != lb) {
        Tetrahedral(lut, gap, num, R, G, B, o0, o1, o2);
        lr = R, lg = G, lb = B;
      }
      d[0] = static_cast<unsigned short>(o0);
      d[1] = static_cast<unsigned short>(o1);
      d[2] = static_cast<unsigned short>(o2);
    }
  }
}

}  // namespace phototune::kernel
