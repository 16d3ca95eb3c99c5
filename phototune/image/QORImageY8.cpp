#include "phototune/image/QORImageY8.h"

#include "phototune/image/ConvertKernels.h"
#include "phototune/image/QORImagesRGB8.h"
#include "phototune/image/ResizeKernels.h"

using namespace phototune::kernel;

QORImageY8::~QORImageY8() = default;
QORImageYCC24::~QORImageYCC24() = default;

bool QORImageY8::CreateImageBuffer(int w, int h) { return TryCreate(w, h); }

void QORImageY8::CopyTo(QORImageY8* t) { TQConv_Y8ToY8(this, t); }
void QORImageY8::ResizeNN(QORImageY8* t, int w, int h) { TQResizeNN_Y8(this, t, w, h); }
void QORImageY8::MakeIntegralImage(QORMatrixY32* sums) { TQIntegral_Y8ToY32(this, sums); }
void QORImageY8::MakeIntegralImage(QORMatrixY32* sums, QORMatrixY32* squares) {
  TQIntegralSquares_Y8ToY32(this, sums, squares);
}

namespace {
// Grey and YCbCr pictures have no colour to convert: a differing space is refused,
// sRGB against Adobe RGB included.
template <class I>
void CopyWithoutColour(I& src, I& dst) {
  if (dst.GetImagePtr() == src.GetImagePtr()) return;
  if (dst.GetColorSpace() == QORImageBase::NotFixed) dst.SetColorSpace(src.GetColorSpace());
  if (dst.GetColorSpace() != src.GetColorSpace())
    throw QORException(QORException::QOREX_COLOR_SPACE);
  SameClassCopy<true, SrcKind::U8>(src, dst);
}

void CreateZeroed(QORMatrixY32& m, int w, int h) {
  m.Create(w, h);
  if (m.GetImagePtr()) TQmemset(m.GetImagePtr(), 0, static_cast<size_t>(m.GetStride()) * h);
}

// M[y][x] is the sum over rows 0..y-1 and columns 0..x-1: the matrix has the picture's
// size, so its last row and column never enter a sum. Sums wrap modulo 2^32.
template <bool Squares>
void Integral(QORImageY8& y8, QORMatrixY32& sums, QORMatrixY32* squares) {
  const int w = y8.GetWidth(), h = y8.GetHeight();
  CreateZeroed(sums, w, h);
  if constexpr (Squares) CreateZeroed(*squares, w, h);
  for (int y = 0; y + 1 < h; ++y) {
    const unsigned char* s = y8.RowPtr(y);
    const unsigned* up = sums.RowPtr(y);
    unsigned* out = sums.RowPtr(y + 1);
    unsigned run = 0, runSq = 0;
    for (int x = 0; x + 1 < w; ++x) {
      run += s[x];
      out[x + 1] = up[x + 1] + run;
      if constexpr (Squares) {
        runSq += static_cast<unsigned>(s[x]) * s[x];
        squares->RowPtr(y + 1)[x + 1] = squares->RowPtr(y)[x + 1] + runSq;
      }
    }
  }
}
}  // namespace

void TQConv_Y8ToY8(QORImageY8* s, QORImageY8* t) { CopyWithoutColour(*s, *t); }

void TQResizeNN_Y8(QORImageY8* s, QORImageY8* t, int w, int h) { ResizeNNGrey(*s, *t, w, h); }

void TQIntegral_Y8ToY32(QORImageY8* s, QORMatrixY32* sums) { Integral<false>(*s, *sums, nullptr); }

void TQIntegralSquares_Y8ToY32(QORImageY8* s, QORMatrixY32* sums, QORMatrixY32* squares) {
  Integral<true>(*s, *sums, squares);
}

void TQConv_YCC24ToYCC24(QORImageYCC24* s, QORImageYCC24* t) { CopyWithoutColour(*s, *t); }

void TQConv_YCC24TosRAW8_0(QORImageYCC24* s, QORImagesRAW8_0* t) {
  const int w = s->GetWidth(), h = s->GetHeight();
  t->Create(w, h);
  auto clamp = [](int v) { return v <= 0 ? 0 : (v >= 255 ? 255 : v); };
  for (int y = 0; y < h; ++y) {
    const unsigned char* p = s->RowPtr(y);
    unsigned char* d = t->RowPtr(y);
    for (int x = 0; x < w; ++x, p += 3, d += 3) {
      const int f = p[0] * (1 << 20), cb = p[1], cr = p[2];
      d[0] = static_cast<unsigned char>(clamp((f + g_TrR_Cr[cr]) >> 20));
      d[1] = static_cast<unsigned char>(clamp((f + g_TrG_Cb[cb] + g_TrG_Cr[cr]) >> 20));
      d[2] = static_cast<unsigned char>(clamp((f + g_TrB_Cb[cb]) >> 20));
    }
  }
}
