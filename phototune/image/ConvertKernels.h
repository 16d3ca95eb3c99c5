#pragma once
#include <cstring>

#include "phototune/image/ChannelTransfer.h"
#include "phototune/image/ColorRows.h"
#include "phototune/image/QORImage.h"
#include "phototune/image/SimdRows.h"
#include "phototune/image/YccTables.h"

// Per-pixel conversion kernels. Each comes as a reference written straight from the
// rules (positioned accessors, the transform per pixel) and as a fast version over row
// pointers and tables; tests hold the two equal.
namespace phototune::kernel {

// Target receives the source picture at its size, pixel by pixel through the transfer.
template <SrcKind SK, int K, class S, class D>
void ConvertRef(S& src, D& dst) {
  const Transfer<SK, K> xf(src.GetColorSpace(), dst.GetColorSpace());
  const int w = src.GetWidth(), h = src.GetHeight();
  dst.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r, g, b, o0, o1, o2;
      src.GetPixelRaw(x, y, r, g, b);
      xf.Ref(r, g, b, o0, o1, o2);
      dst.SetPixelRaw(x, y, o0, o1, o2);
    }
}

// The leading pixels of a row between equal spaces done by a row kernel; 0 where none applies.
template <SrcKind SK, int K, class S, class D>
int EqualRowSimd([[maybe_unused]] const typename S::Sample* s, [[maybe_unused]] typename D::Sample* d,
                 [[maybe_unused]] int w, [[maybe_unused]] bool large) {
#if PHOTOTUNE_SIMD_X86
  constexpr bool narrowIn = sizeof(typename S::Sample) == 1, narrowOut = sizeof(typename D::Sample) == 1;
  if constexpr (narrowIn && narrowOut && K == 1 && S::kChannels == 3 && D::kChannels == 3) {
    if (simd::HasSsse3()) return simd::Reorder3Row<S::kR, S::kG, S::kB, D::kR, D::kG, D::kB>(s, d, w, large);
  } else if constexpr (narrowIn && narrowOut && K == 1) {
    if (simd::HasSsse3())
      return simd::Reorder8Row<S::kChannels, S::kR, S::kG, S::kB, D::kChannels, D::kR, D::kG, D::kB>(s, d, w);
  } else if constexpr (narrowIn && !narrowOut && (K == 256 || K == 64)) {
    static_assert(D::kChannels == 3 && D::kR == 0 && D::kG == 1 && D::kB == 2);
    if (simd::HasSsse3()) return simd::Widen8Row<S::kChannels, S::kR, S::kG, S::kB, K == 256 ? 8 : 6>(s, d, w);
  } else if constexpr (!narrowIn && narrowOut && K == 1) {
    static_assert(S::kChannels == 3 && S::kR == 0 && S::kG == 1 && S::kB == 2);
    if (simd::HasSsse3())
      return simd::Narrow16Row<D::kChannels, D::kR, D::kG, D::kB, SK == SrcKind::U16Round>(s, d, w);
  }
#endif
  return 0;
}

template <SrcKind SK, int K, class S, class D>
void ConvertFast(S& src, D& dst) {
  const FastTransfer<SK, K> xf(src.GetColorSpace(), dst.GetColorSpace());
  const int w = src.GetWidth(), h = src.GetHeight();
  dst.Create(w, h);
  if (w == 0 || h == 0) return;
  xf.Check();
  using DT = typename D::Sample;
  constexpr int sc = S::kChannels, dc = D::kChannels;
  // Targets well past the cache are written around it where a row kernel can.
  const bool large = static_cast<int64_t>(dst.GetStride()) * h > (16 << 20);
  for (int y = 0; y < h; ++y) {
    const auto* __restrict s = src.RowPtr(y);
    DT* __restrict d = dst.RowPtr(y);
    if constexpr (sc == 3 && dc == 3 && S::kR == D::kR && S::kB == D::kB) {
      // Same sample order: one flat run of samples the vectoriser can take whole.
      if (xf.mode == Mode::Equal) {
        // Rounding down from 8.8 to 8 bits has a row kernel; the rest the compiler vectorises.
        int i = 0;
        if constexpr (sizeof(typename S::Sample) == 2 && sizeof(DT) == 1) i = 3 * EqualRowSimd<SK, K, S, D>(s, d, w, large);
        for (; i < w * 3; ++i) d[i] = static_cast<DT>(xf.Equal(s[i]));
        continue;
      }
    }
    if (xf.mode == Mode::Equal) {
      const int done = EqualRowSimd<SK, K, S, D>(s, d, w, large);
      s += static_cast<ptrdiff_t>(done) * sc;
      d += static_cast<ptrdiff_t>(done) * dc;
      for (int x = done; x < w; ++x, s += sc, d += dc) {
        const int r = s[S::kR], g = s[S::kG], b = s[S::kB];
        d[D::kR] = static_cast<DT>(xf.Equal(r));
        d[D::kG] = static_cast<DT>(xf.Equal(g));
        d[D::kB] = static_cast<DT>(xf.Equal(b));
      }
    } else if (xf.pairs) {
      for (int x = 0; x < w; ++x, s += sc, d += dc) {
        int o0, o1, o2;
        xf.ConvertPairs(s[S::kR], s[S::kG], s[S::kB], o0, o1, o2);
        d[D::kR] = static_cast<DT>(o0);
        d[D::kG] = static_cast<DT>(o1);
        d[D::kB] = static_cast<DT>(o2);
      }
    } else {
      const int done = ColorRowSimd<SK, K, S, D>(xf, s, d, w);
      s += static_cast<ptrdiff_t>(done) * sc;
      d += static_cast<ptrdiff_t>(done) * dc;
      // Photos repeat colours along a row; one remembered pixel saves most transforms.
      int lr = -1, lg = -1, lb = -1, o0 = 0, o1 = 0, o2 = 0;
      for (int x = done; x < w; ++x, s += sc, d += dc) {
        const int r = s[S::kR], g = s[S::kG], b = s[S::kB];
        if (r != lr || g != lg || b != lb) {
          xf.Convert(r, g, b, o0, o1, o2);
          lr = r, lg = g, lb = b;
        }
        d[D::kR] = static_cast<DT>(o0);
        d[D::kG] = static_cast<DT>(o1);
        d[D::kB] = static_cast<DT>(o2);
      }
    }
  }
}

template <bool Fast, SrcKind SK, int K, class S, class D>
void Convert(S& src, D& dst) {
  if constexpr (Fast) ConvertFast<SK, K>(src, dst);
  else ConvertRef<SK, K>(src, dst);
}

// Copy between two images of one class: nothing over the same buffer, a space of 100
// takes the source's, differing spaces convert, equal spaces copy the buffer.
// Buffers with different strides are copied row by row so that no row is sheared.
template <bool Fast, SrcKind SK, class I>
void SameClassCopy(I& src, I& dst) {
  if (dst.GetImagePtr() == src.GetImagePtr()) return;
  if (dst.GetColorSpace() == QORImageBase::NotFixed) dst.SetColorSpace(src.GetColorSpace());
  if (dst.GetColorSpace() != src.GetColorSpace()) {
    Convert<Fast, SK, SK == SrcKind::U8 ? 1 : 256>(src, dst);
    return;
  }
  const int h = src.GetHeight();
  dst.Create(src.GetWidth(), h);
  if (dst.GetStride() == src.GetStride()) {
    TQmemcpy(dst.GetImagePtr(), static_cast<size_t>(dst.GetStride()) * h, src.GetImagePtr(),
             static_cast<size_t>(src.GetStride()) * h);
    return;
  }
  const size_t row = static_cast<size_t>(src.GetWidth()) * I::kBpp;
  for (int y = 0; y < h; ++y) std::memcpy(dst.RowPtr(y), src.RowPtr(y), row);
}

// Grey and YCbCr from 8-bit values (16-bit sources give their high byte).
inline int GreyOf(int r, int g, int b) { return (g_TrY_R[r] + g_TrY_G[g] + g_TrY_B[b]) >> 20; }
inline void YccOf(int r, int g, int b, int& y, int& cb, int& cr) {
  y = GreyOf(r, g, b);
  cb = ((g_TrCb_R[r] + g_TrCb_G[g] + b * (1 << 19)) >> 20) + 128;
  cr = ((r * (1 << 19) + g_TrCr_G[g] + g_TrCr_B[b]) >> 20) + 128;
}

template <class S, class D>
void ToGreyRef(S& src, D& dst) {
  constexpr int shift = S::kFrac;
  const int w = src.GetWidth(), h = src.GetHeight();
  dst.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r, g, b;
      src.GetPixelRaw(x, y, r, g, b);
      dst.SetPixelRaw(x, y, GreyOf(r >> shift, g >> shift, b >> shift));
    }
}

template <class S, class D>
void ToGreyFast(S& src, D& dst) {
  constexpr int shift = S::kFrac, sc = S::kChannels;
  const int w = src.GetWidth(), h = src.GetHeight();
  dst.Create(w, h);
  for (int y = 0; y < h; ++y) {
    const auto* __restrict s = src.RowPtr(y);
    unsigned char* __restrict d = dst.RowPtr(y);
    int x = 0;
#if PHOTOTUNE_SIMD_X86
    if constexpr (sizeof(typename S::Sample) == 1 && shift == 0)
      if (simd::HasAvx2()) {
        x = simd::GreyRow<sc, S::kR, S::kG, S::kB>(s, d, w);
        s += static_cast<ptrdiff_t>(x) * sc;
      }
#endif
    for (; x < w; ++x, s += sc)
      d[x] = static_cast<unsigned char>(GreyOf(s[S::kR] >> shift, s[S::kG] >> shift, s[S::kB] >> shift));
  }
}

template <class S, class D>
void ToYccRef(S& src, D& dst) {
  constexpr int shift = S::kFrac;
  const int w = src.GetWidth(), h = src.GetHeight();
  dst.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r, g, b, yy, cb, cr;
      src.GetPixelRaw(x, y, r, g, b);
      YccOf(r >> shift, g >> shift, b >> shift, yy, cb, cr);
      dst.SetPixelRaw(x, y, yy, cb, cr);
    }
}

template <class S, class D>
void ToYccFast(S& src, D& dst) {
  constexpr int shift = S::kFrac, sc = S::kChannels;
  const int w = src.GetWidth(), h = src.GetHeight();
  dst.Create(w, h);
  for (int y = 0; y < h; ++y) {
    const auto* __restrict s = src.RowPtr(y);
    unsigned char* __restrict d = dst.RowPtr(y);
    for (int x = 0; x < w; ++x, s += sc, d += 3) {
      int yy, cb, cr;
      YccOf(s[S::kR] >> shift, s[S::kG] >> shift, s[S::kB] >> shift, yy, cb, cr);
      d[0] = static_cast<unsigned char>(yy);
      d[1] = static_cast<unsigned char>(cb);
      d[2] = static_cast<unsigned char>(cr);
    }
  }
}

template <bool Fast, class S, class D>
void ToGrey(S& src, D& dst) {
  if constexpr (Fast) ToGreyFast(src, dst);
  else ToGreyRef(src, dst);
}
template <bool Fast, class S, class D>
void ToYcc(S& src, D& dst) {
  if constexpr (Fast) ToYccFast(src, dst);
  else ToYccRef(src, dst);
}

}  // namespace phototune::kernel
