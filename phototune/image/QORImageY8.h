#pragma once
#include "phototune/image/QORImage.h"

class QORImagesRAW8_0;

// Integral image of a grey picture: one unsigned 32-bit sum per pixel.
class PHOTOTUNE_API QORMatrixY32 : public QORImageInstY32 {
public:
  QORMatrixY32() { m_format = INTERNAL; m_space = NotFixed; }
};

// 8-bit grey picture: the analysis picture and object mask of the engine.
class PHOTOTUNE_API QORImageY8 : public QORImageInstY8 {
public:
  QORImageY8() { m_format = INTERNAL; m_space = Grey; }
  ~QORImageY8() override;
  bool CreateImageBuffer(int width, int height);
  void CopyTo(QORImageY8* target);
  void ResizeNN(QORImageY8* target, int width, int height);
  void MakeIntegralImage(QORMatrixY32* sums);
  void MakeIntegralImage(QORMatrixY32* sums, QORMatrixY32* squares);
};

// 8-bit YCbCr picture (Cb and Cr offset by 128), the auto-fix analysis picture.
class PHOTOTUNE_API QORImageYCC24 : public QORImageInstRGB24 {
public:
  QORImageYCC24() { m_format = INTERNAL; m_space = sRGB; }
  ~QORImageYCC24() override;
};

void TQConv_Y8ToY8(QORImageY8* source, QORImageY8* target);
void TQResizeNN_Y8(QORImageY8* source, QORImageY8* target, int width, int height);
void TQIntegral_Y8ToY32(QORImageY8* source, QORMatrixY32* sums);
void TQIntegralSquares_Y8ToY32(QORImageY8* source, QORMatrixY32* sums, QORMatrixY32* squares);
void TQConv_YCC24ToYCC24(QORImageYCC24* source, QORImageYCC24* target);
void TQConv_YCC24TosRAW8_0(QORImageYCC24* source, QORImagesRAW8_0* target);
