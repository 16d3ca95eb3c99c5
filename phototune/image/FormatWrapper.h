#pragma once
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRuntime8.h"

// Lays a temporary image of the class of a caller format over that picture's memory
// (never owning it) and hands it to f; format 7 and anything else is refused with 3.
namespace phototune::kernel {

template <class W>
void WrapPicture(W& wrapper, const QORImageBase& picture) {
  wrapper.SetBufferWithoutCopy(static_cast<typename W::Sample*>(picture.GetImagePtr()),
                               picture.GetWidth(), picture.GetHeight(), picture.GetStride());
}

template <class F>
void WithFormatWrapper(const QORImageBase& picture, F&& f) {
  const QORImageBase::colorSpace_t space = picture.GetColorSpace();
  switch (picture.GetColorFormat()) {
    case QORImageBase::DIB8_0: { QORImageDIB8_0 w(space); WrapPicture(w, picture); f(w); return; }
    case QORImageBase::RGBA8_0: { QORImageRGBA8_0 w(space); WrapPicture(w, picture); f(w); return; }
    case QORImageBase::RAW8_8: { QORImageRAW8_8 w(space); WrapPicture(w, picture); f(w); return; }
    case QORImageBase::RAW8_0: { QORImageRAW8_0 w(space); WrapPicture(w, picture); f(w); return; }
    case QORImageBase::BGRA8_0: { QORImageBGRA8_0 w(space); WrapPicture(w, picture); f(w); return; }
    case QORImageBase::BGR8_0: { QORImageBGR8_0 w(space); WrapPicture(w, picture); f(w); return; }
    case QORImageBase::XRGB8_0: { QORImageXRGB8_0 w(space); WrapPicture(w, picture); f(w); return; }
    default: throw QORException(QORException::QOREX_PARAMETER);
  }
}

template <class W>
constexpr bool IsWide = sizeof(typename std::remove_reference_t<W>::Sample) == 2;

}  // namespace phototune::kernel
