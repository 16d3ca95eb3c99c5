#pragma once
#include <memory>

#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"

// A growable array of doubles whose storage is replaced whole.
struct QORDoubleArray {
  std::unique_ptr<double[]> data;
  int count = 0;
  int capacity = 0;
  // Frees the old values and makes room for n (no memory raises 2).
  void Allocate(int n);
};

// The image operations the effects share. Images hold 8.8 samples 0..65280; a mask holds one
// byte per pixel, 0 for background, and may have another size than the image it describes.
// Samples beyond an edge take the edge's value. The "To" forms write into a second image; the
// others work on the image itself. Nothing is caught here: the effect's own guard decides.
class QOREffectTool {
public:
  virtual ~QOREffectTool() = default;

  // 1 4 6 4 1 over 16, across then down.
  void Blur5(QORImageInstRGB48& image);
  // 1 2 1 over 4, down then across.
  void Blur3(QORImageInstRGB48& image);
  void Blur3To(QORImageInstRGB48& in, QORImageInstRGB48& out);
  void SmoothMask(QORImageY8& mask);
  void SmoothMaskTo(QORImageY8& in, QORImageY8& out);
  // 1 2 1 over 4, across then down, without carrying object colours into the background.
  void MaskedBlur(QORImageInstRGB48& image, QORImageY8& mask);
  void CopyMaskedBlur(QORImageInstRGB48& in, QORImageInstRGB48& out, QORImageY8& mask);

  // Area average to reduce, linear to enlarge; width first.
  void Resize(QORImageInstRGB48& image, int w, int h);
  void ResizeTo(QORImageInstRGB48& in, QORImageInstRGB48& out, int w, int h);
  void ResizeMask(QORImageY8& mask, int w, int h);
  void ResizeMaskTo(QORImageY8& in, QORImageY8& out, int w, int h);
  // As Resize, with object samples standing back for the background around them.
  void MaskedResize(QORImageInstRGB48& image, int w, int h, QORImageY8& mask);
  void MaskedResizeTo(QORImageInstRGB48& in, QORImageInstRGB48& out, int w, int h, QORImageY8& mask);
  void MaskedResizeNearest(QORImageInstRGB48& image, int w, int h, QORImageY8& mask);

  void Enlarge2x(QORImageInstRGB48& image);
  void Enlarge2xTo(QORImageInstRGB48& in, QORImageInstRGB48& out);
  // A side below 1 raises 16.
  void ResizeBilinearTo(QORImageInstRGB48& in, QORImageInstRGB48& out, int w, int h);

  // A blur of the strength of shrinking to w x h and growing back; a side below 1 or beyond the
  // input's raises 16.
  void MaskedBlurPyramid(QORImageInstRGB48& in, QORImageInstRGB48& out, int w, int h, QORImageY8& mask);
  void MaskedBlurAtSize(QORImageInstRGB48& image, int w, int h, QORImageY8& mask);
};
