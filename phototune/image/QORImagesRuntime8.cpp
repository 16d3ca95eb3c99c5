#include "phototune/image/QORImagesRuntime8.h"

#include "phototune/image/ConvertKernels.h"
#include "phototune/image/FormatWrapper.h"
#include "phototune/image/ResizeKernels.h"

using namespace phototune::kernel;

void TQConv_XRGB8_0ToRAW8_8(QORImageXRGB8_0* s, QORImageInstRGB48* t) {
  Convert<true, SrcKind::U8, 256>(*s, *t);
}

void TQConv_AnyToRAW8_8(QORImageBase* source, QORImageInstRGB48* target) {
  WithFormatWrapper(*source, [&](auto& wrapper) {
    if constexpr (IsWide<decltype(wrapper)>)
      SameClassCopy<true, SrcKind::U16Round>(static_cast<QORImageInstRGB48&>(wrapper), *target);
    else
      Convert<true, SrcKind::U8, 256>(wrapper, *target);
  });
}

void TQResize_AnyToRAW8_8(QORImageBase* source, QORImageInstRGB48* target, int w, int h) {
  WithFormatWrapper(*source, [&](auto& wrapper) {
    if constexpr (IsWide<decltype(wrapper)>)
      ResizeNN<true, SrcKind::U16Trunc, 256>(wrapper, *target, w, h);
    else
      ResizeNN<true, SrcKind::U8, 256>(wrapper, *target, w, h);
  });
}
