#include "phototune/image/QORImagesRGB16.h"

#include "phototune/image/ConvertKernels.h"
#include "phototune/image/FormatWrapper.h"
#include "phototune/image/LutKernels.h"
#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB8.h"
#include "phototune/image/ResizeKernels.h"
#include "phototune/image/RotateKernels.h"

using namespace phototune::kernel;

namespace {
constexpr bool kFast = true;
constexpr SrcKind Copy16 = SrcKind::U16Round;
constexpr SrcKind Resize16 = SrcKind::U16Trunc;
using Img16 = QORImageInstRGB48;

template <int K, class D>
void ShortFixNN(Img16& src, D& dst, int n) {
  int w, h;
  ShortFixSize(src.GetWidth(), src.GetHeight(), n, w, h);
  ResizeNN<kFast, Resize16, K>(src, dst, w, h);
}

void ShortFixAve(Img16& src, QORImagesRAW8_0& dst, int n) {
  int w, h;
  ShortFixSize(src.GetWidth(), src.GetHeight(), n, w, h);
  ResizeAve<kFast, Resize16, 1>(src, dst, w, h);
}

const int* RectFields(const QORRect* r) { return r ? &r->left : nullptr; }
}  // namespace

// QORImagesRAW8_8
QORImagesRAW8_8::~QORImagesRAW8_8() = default;
bool QORImagesRAW8_8::CreateImageBuffer(int w, int h) { return TryCreate(w, h); }
void QORImagesRAW8_8::CopyTo(QORImagesRAW8_8* t) { TQConv_RAW8_8ToRAW8_8(this, t); }
void QORImagesRAW8_8::CopyTo(QORImagesRAW8_0* t) { Convert<kFast, Copy16, 1>(*this, *t); }
void QORImagesRAW8_8::CopyTo(QORImagesDIB8_0* t) { Convert<kFast, Copy16, 1>(*this, *t); }
void QORImagesRAW8_8::CopyTo(QORImagesRGBA8_0* t) { Convert<kFast, Copy16, 1>(*this, *t); }
void QORImagesRAW8_8::CopyTo(QORImagesBGRA8_0* t) { Convert<kFast, Copy16, 1>(*this, *t); }
void QORImagesRAW8_8::ResizeNN(QORImagesRAW8_8* t, int w, int h) { TQResizeNN_RAW8_8(this, t, w, h); }
void QORImagesRAW8_8::ResizeNN(QORImagesRAW8_0* t, int w, int h) {
  TQResizeNN_RAW8_8TosRAW8_0(this, t, w, h);
}
void QORImagesRAW8_8::ResizeAve(QORImagesRAW8_8* t, int w, int h) {
  phototune::kernel::ResizeAve<kFast, Resize16, 256>(*this, *t, w, h);
}
void QORImagesRAW8_8::ResizeNNShortFix(QORImagesRAW8_8* t, int n) { ShortFixNN<256>(*this, *t, n); }
void QORImagesRAW8_8::ResizeNNShortFix(QORImagesRAW8_0* t, int n) { ShortFixNN<1>(*this, *t, n); }
void QORImagesRAW8_8::ResizeAveShortFix(QORImagesRAW8_0* t, int n) { ShortFixAve(*this, *t, n); }
void QORImagesRAW8_8::Rotation(QORImagesRAW8_8* t, double angle) { RotateOrCopy<Copy16>(*this, *t, angle); }
void QORImagesRAW8_8::Apply3DLUT(QORImagesRAW8_8* t, QOR3DRGB* table) {
  TQApply3DLUT_RGB17(this, t, table, nullptr);
}
void QORImagesRAW8_8::Apply3DLUT(QORImagesRAW8_8* t, QOR3DRGB* table, QORRect* rect) {
  TQApply3DLUT_RGB17(this, t, table, rect);
}
void QORImagesRAW8_8::Apply3DLUT(QORImagesRAW8_8* t, QOR3DexsRGB* table) {
  TQApply3DLUT_exsRGB33(this, t, table, nullptr);
}
void QORImagesRAW8_8::Apply3DLUT(QORImagesRAW8_8* t, QOR3DexsRGB* table, QORRect* rect) {
  TQApply3DLUT_exsRGB33(this, t, table, rect);
}

// QORImageaRAW8_8
QORImageaRAW8_8::~QORImageaRAW8_8() = default;
bool QORImageaRAW8_8::CreateImageBuffer(int w, int h) { return TryCreate(w, h); }
void QORImageaRAW8_8::CopyTo(QORImageaRAW8_8* t) { TQConv_RAW8_8ToRAW8_8(this, t); }
void QORImageaRAW8_8::CopyTo(QORImagesRAW8_8* t) { Convert<kFast, Copy16, 256>(*this, *t); }
void QORImageaRAW8_8::CopyTo(QORImagesRAW8_0* t) { Convert<kFast, Copy16, 1>(*this, *t); }
void QORImageaRAW8_8::CopyTo(QORImageEXSRGB48* t) { Convert<kFast, Copy16, 64>(*this, *t); }
void QORImageaRAW8_8::CopyTo(QORImageY8* t) { ToGrey<kFast>(*this, *t); }
void QORImageaRAW8_8::CopyTo(QORImageYCC24* t) { ToYcc<kFast>(*this, *t); }
void QORImageaRAW8_8::ResizeNN(QORImageaRAW8_8* t, int w, int h) { TQResizeNN_RAW8_8(this, t, w, h); }
void QORImageaRAW8_8::ResizeNN(QORImagesRAW8_8* t, int w, int h) { TQResizeNN_RAW8_8(this, t, w, h); }
void QORImageaRAW8_8::ResizeNN(QORImagesRAW8_0* t, int w, int h) {
  TQResizeNN_RAW8_8TosRAW8_0(this, t, w, h);
}
void QORImageaRAW8_8::ResizeAve(QORImagesRAW8_8* t, int w, int h) {
  phototune::kernel::ResizeAve<kFast, Resize16, 256>(*this, *t, w, h);
}
void QORImageaRAW8_8::ResizeNNShortFix(QORImagesRAW8_0* t, int n) { ShortFixNN<1>(*this, *t, n); }
void QORImageaRAW8_8::ResizeNNShortFix(QORImageEXSRGB48* t, int n) { ShortFixNN<64>(*this, *t, n); }
void QORImageaRAW8_8::ResizeAveShortFix(QORImagesRAW8_0* t, int n) { ShortFixAve(*this, *t, n); }
void QORImageaRAW8_8::Rotation(QORImageaRAW8_8* t, double angle) { RotateOrCopy<Copy16>(*this, *t, angle); }

// Free functions
void TQConv_RAW8_8ToRAW8_8(Img16* s, Img16* t) { SameClassCopy<kFast, Copy16>(*s, *t); }

void TQResizeNN_RAW8_8(Img16* s, Img16* t, int w, int h) {
  ResizeNN<kFast, Resize16, 256>(*s, *t, w, h);
}

void TQResizeNN_RAW8_8TosRAW8_0(Img16* s, QORImagesRAW8_0* t, int w, int h) {
  ResizeNN<kFast, Resize16, 1>(*s, *t, w, h);
}

void TQConv_RAW8_8ToAny(Img16* source, QORImageBase* target) {
  WithFormatWrapper(*target, [&](auto& wrapper) {
    if constexpr (IsWide<decltype(wrapper)>)
      SameClassCopy<kFast, Copy16>(*source, static_cast<Img16&>(wrapper));
    else
      Convert<kFast, Copy16, 1>(*source, wrapper);
  });
}

void TQApply3DLUT_RGB17(Img16* s, Img16* t, QOR3DRGB* table, QORRect* rect) {
  ApplyLutFast(*s, *t, static_cast<const QOR3DRGBBase&>(*table), RectFields(rect));
}

void TQApply3DLUT_exsRGB33(Img16* s, Img16* t, QOR3DexsRGB* table, QORRect* rect) {
  ApplyLutFast(*s, *t, static_cast<const QOR3DexsRGBBase&>(*table), RectFields(rect));
}
