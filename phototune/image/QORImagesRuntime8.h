#pragma once
#include "phototune/image/QORImage.h"

// 8-bit wrappers of caller pictures whose colour space is known only at run time.
#define PHOTOTUNE_RUNTIME8_CLASS(Name, Inst, Format)                     \
  class Name : public Inst {                                             \
  public:                                                                \
    Name() { m_format = Format; m_space = NotFixed; }                    \
    explicit Name(colorSpace_t space) { m_format = Format; m_space = space; } \
  };

PHOTOTUNE_RUNTIME8_CLASS(QORImageDIB8_0, QORImageInstDIB24, DIB8_0)
PHOTOTUNE_RUNTIME8_CLASS(QORImageRGBA8_0, QORImageInstRGBA32, RGBA8_0)
PHOTOTUNE_RUNTIME8_CLASS(QORImageRAW8_0, QORImageInstRGB24, RAW8_0)
PHOTOTUNE_RUNTIME8_CLASS(QORImageBGRA8_0, QORImageInstBGRA32, BGRA8_0)
PHOTOTUNE_RUNTIME8_CLASS(QORImageBGR8_0, QORImageInstBGR24, BGR8_0)
// Pad byte, R, G, B: only a carrier for caller buffers.
PHOTOTUNE_RUNTIME8_CLASS(QORImageXRGB8_0, QORImageInstXRGB32, XRGB8_0)

#undef PHOTOTUNE_RUNTIME8_CLASS

class QORImagesRAW8_0;

// Brings any caller picture (formats 0..6) into a 16-bit image, at its size or resized.
void TQConv_AnyToRAW8_8(QORImageBase* source, QORImageInstRGB48* target);
void TQResize_AnyToRAW8_8(QORImageBase* source, QORImageInstRGB48* target, int width, int height);
void TQConv_XRGB8_0ToRAW8_8(QORImageXRGB8_0* source, QORImageInstRGB48* target);
