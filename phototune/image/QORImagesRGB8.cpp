#include "phototune/image/QORImagesRGB8.h"

#include "phototune/image/ConvertKernels.h"
#include "phototune/image/FormatWrapper.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/ResizeKernels.h"
#include "phototune/image/RotateKernels.h"

using namespace phototune::kernel;

namespace {
constexpr bool kFast = true;
constexpr SrcKind U8 = SrcKind::U8;

template <class S, class D>
void ShortFixNN(S& src, D& dst, int n) {
  int w, h;
  ShortFixSize(src.GetWidth(), src.GetHeight(), n, w, h);
  constexpr int k = std::is_same_v<D, QORImageEXSRGB48> ? 64 : 1;
  ResizeNN<kFast, U8, k>(src, dst, w, h);
}

template <class S>
void ShortFixAve(S& src, QORImagesRAW8_0& dst, int n) {
  int w, h;
  ShortFixSize(src.GetWidth(), src.GetHeight(), n, w, h);
  ResizeAve<kFast, U8, 1>(src, dst, w, h);
}
}  // namespace

#define PHOTOTUNE_SRGB8_DEFINE(Own)                                                              \
  Own::~Own() = default;                                                                         \
  bool Own::CreateImageBuffer(int w, int h) { return TryCreate(w, h); }                \
  void Own::CopyTo(Own* t) { SameClassCopy<kFast, U8>(*this, *t); }                              \
  void Own::CopyTo(QORImageY8* t) { ToGrey<kFast>(*this, *t); }                                  \
  void Own::CopyTo(QORImageYCC24* t) { ToYcc<kFast>(*this, *t); }                                \
  void Own::CopyTo(QORImageEXSRGB48* t) { Convert<kFast, U8, 64>(*this, *t); }                   \
  void Own::CopyTo(QORImagesRAW8_8* t) { Convert<kFast, U8, 256>(*this, *t); }                   \
  void Own::ResizeNN(Own* t, int w, int h) { phototune::kernel::ResizeNN<kFast, U8, 1>(*this, *t, w, h); } \
  void Own::ResizeNN(QORImagesRAW8_8* t, int w, int h) {                                         \
    phototune::kernel::ResizeNN<kFast, U8, 256>(*this, *t, w, h);                                \
  }                                                                                              \
  void Own::ResizeAve(QORImagesRAW8_8* t, int w, int h) {                                        \
    phototune::kernel::ResizeAve<kFast, U8, 256>(*this, *t, w, h);                               \
  }                                                                                              \
  void Own::ResizeNNShortFix(QORImageEXSRGB48* t, int n) { ShortFixNN(*this, *t, n); }           \
  void Own::ResizeNNShortFix(QORImagesRAW8_0* t, int n) { ShortFixNN(*this, *t, n); }            \
  void Own::ResizeAveShortFix(QORImagesRAW8_0* t, int n) { ShortFixAve(*this, *t, n); }          \
  void Own::Rotation(Own* t, double angle) { RotateOrCopy<U8>(*this, *t, angle); }

#define PHOTOTUNE_INTO_RAW8(Own)                                                                 \
  void Own::CopyTo(QORImagesRAW8_0* t) { Convert<kFast, U8, 1>(*this, *t); }                     \
  void Own::ResizeNN(QORImagesRAW8_0* t, int w, int h) {                                         \
    phototune::kernel::ResizeNN<kFast, U8, 1>(*this, *t, w, h);                                  \
  }

PHOTOTUNE_SRGB8_DEFINE(QORImagesRAW8_0)
PHOTOTUNE_SRGB8_DEFINE(QORImagesDIB8_0)
PHOTOTUNE_SRGB8_DEFINE(QORImagesBGRA8_0)
PHOTOTUNE_SRGB8_DEFINE(QORImagesRGBA8_0)
PHOTOTUNE_INTO_RAW8(QORImagesDIB8_0)
PHOTOTUNE_INTO_RAW8(QORImagesBGRA8_0)
PHOTOTUNE_INTO_RAW8(QORImagesRGBA8_0)

void QORImagesRAW8_0::CopyTo(QORImagesDIB8_0* t) { Convert<kFast, U8, 1>(*this, *t); }

void QORImagesRAW8_0::ResizeNNFrom(QORImageBase* source, int w, int h) {
  TQResizeNN_AnyTosRAW8_0(source, this, w, h);
}

void TQConv_sRAW8_0ToY8(QORImagesRAW8_0* s, QORImageY8* t) { s->CopyTo(t); }
void TQConv_sRAW8_0ToYCC24(QORImagesRAW8_0* s, QORImageYCC24* t) { s->CopyTo(t); }
void TQConv_sRAW8_0ToDIB8_0(QORImagesRAW8_0* s, QORImagesDIB8_0* t) { s->CopyTo(t); }
void TQResizeNN_sRAW8_0(QORImagesRAW8_0* s, QORImagesRAW8_0* t, int w, int h) { s->ResizeNN(t, w, h); }
void TQResizeAve_sRAW8_0(QORImagesRAW8_0* s, QORImagesRAW8_0* t, int w, int h) {
  ResizeAve<kFast, U8, 1>(*s, *t, w, h);
}

void TQResizeNN_AnyTosRAW8_0(QORImageBase* source, QORImagesRAW8_0* target, int w, int h) {
  WithFormatWrapper(*source, [&](auto& wrapper) {
    if constexpr (IsWide<decltype(wrapper)>)
      ResizeNN<kFast, SrcKind::U16Trunc, 1>(wrapper, *target, w, h);
    else
      ResizeNN<kFast, U8, 1>(wrapper, *target, w, h);
  });
}
