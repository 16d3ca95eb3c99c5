#pragma once
#include "phototune/image/QORImage.h"

class QORImageY8;
class QORImageYCC24;
class QORImageEXSRGB48;
class QORImagesRAW8_8;
class QORImagesRAW8_0;
class QORImagesDIB8_0;

// Members every 8-bit sRGB class has; Own is the class itself.
#define PHOTOTUNE_SRGB8_MEMBERS(Own)                                  \
  bool CreateImageBuffer(int width, int height);                      \
  void CopyTo(Own* target);                                           \
  void CopyTo(QORImageY8* target);                                    \
  void CopyTo(QORImageYCC24* target);                                 \
  void CopyTo(QORImageEXSRGB48* target);                              \
  void CopyTo(QORImagesRAW8_8* target);                               \
  void ResizeNN(Own* target, int width, int height);                  \
  void ResizeNN(QORImagesRAW8_8* target, int width, int height);      \
  void ResizeAve(QORImagesRAW8_8* target, int width, int height);     \
  void ResizeNNShortFix(QORImageEXSRGB48* target, int n);             \
  void ResizeNNShortFix(QORImagesRAW8_0* target, int n);              \
  void ResizeAveShortFix(QORImagesRAW8_0* target, int n);             \
  void Rotation(Own* target, double angle);

// 8-bit R, G, B in sRGB: the print images and the engine's analysis picture.
class PHOTOTUNE_API QORImagesRAW8_0 : public QORImageInstRGB24 {
public:
  QORImagesRAW8_0() { m_format = RAW8_0; m_space = sRGB; }
  ~QORImagesRAW8_0() override;
  PHOTOTUNE_SRGB8_MEMBERS(QORImagesRAW8_0)
  void CopyTo(QORImagesDIB8_0* target);
  void ResizeNNFrom(QORImageBase* source, int width, int height);
};

// Bottom-up B, G, R rows padded to four bytes, in sRGB.
class PHOTOTUNE_API QORImagesDIB8_0 : public QORImageInstDIB24 {
public:
  QORImagesDIB8_0() { m_format = DIB8_0; m_space = sRGB; }
  ~QORImagesDIB8_0() override;
  PHOTOTUNE_SRGB8_MEMBERS(QORImagesDIB8_0)
  void CopyTo(QORImagesRAW8_0* target);
  void ResizeNN(QORImagesRAW8_0* target, int width, int height);
};

class PHOTOTUNE_API QORImagesBGRA8_0 : public QORImageInstBGRA32 {
public:
  QORImagesBGRA8_0() { m_format = BGRA8_0; m_space = sRGB; }
  ~QORImagesBGRA8_0() override;
  PHOTOTUNE_SRGB8_MEMBERS(QORImagesBGRA8_0)
  void CopyTo(QORImagesRAW8_0* target);
  void ResizeNN(QORImagesRAW8_0* target, int width, int height);
};

class PHOTOTUNE_API QORImagesRGBA8_0 : public QORImageInstRGBA32 {
public:
  QORImagesRGBA8_0() { m_format = RGBA8_0; m_space = sRGB; }
  ~QORImagesRGBA8_0() override;
  PHOTOTUNE_SRGB8_MEMBERS(QORImagesRGBA8_0)
  void CopyTo(QORImagesRAW8_0* target);
  void ResizeNN(QORImagesRAW8_0* target, int width, int height);
};

#undef PHOTOTUNE_SRGB8_MEMBERS

void TQConv_sRAW8_0ToY8(QORImagesRAW8_0* source, QORImageY8* target);
void TQConv_sRAW8_0ToYCC24(QORImagesRAW8_0* source, QORImageYCC24* target);
void TQConv_sRAW8_0ToDIB8_0(QORImagesRAW8_0* source, QORImagesDIB8_0* target);
void TQResizeNN_sRAW8_0(QORImagesRAW8_0* source, QORImagesRAW8_0* target, int width, int height);
void TQResizeAve_sRAW8_0(QORImagesRAW8_0* source, QORImagesRAW8_0* target, int width, int height);
void TQResizeNN_AnyTosRAW8_0(QORImageBase* source, QORImagesRAW8_0* target, int width, int height);
