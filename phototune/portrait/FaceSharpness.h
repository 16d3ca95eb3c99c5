#pragma once
#include <cstdint>
#include <vector>

#include "phototune/image/QORImagesRGB16.h"
#include "phototune/portrait/QORFaceArray.h"

// Face sharpness: soft elliptic masks over the faces and an unsharp mask inside them whose
// gain grows with the local contrast.

// The producer's result: a mask of weights 0..255 placed at an offset in the image, the
// gain and the sharpening radius (1..90). A producer that found nothing to do marks it
// unusable.
struct QORFaceSharpnessData {
  std::vector<uint8_t> mask;
  int maskWidth = 0, maskHeight = 0;
  double gain = 0;
  int offsetX = 0, offsetY = 0;
  int valid = 1;
  int radius = 0;

  void Clear() {
    mask = {};
    maskWidth = maskHeight = offsetX = offsetY = radius = 0;
    gain = 0;
    valid = 1;
  }
};

// The radius for an ellipse of semi-axes p and q at level 1..10.
int TQFaceSharpness_Radius(int p, int q, int level);
// A mask over the whole image with an ellipse per usable face; the last usable face decides
// the radius. Null arguments or a level outside 1..10 are 3.
void TQFaceSharpness_Produce(QORImageInstRGB48* image, const QORFaceArray* faces, int level,
                             QORFaceSharpnessData* data);
// A mask of the one ellipse inscribed in the quadrangle, which must lie inside the image (3).
void TQFaceSharpness_ProduceManual(QORImageInstRGB48* image, const QORQuadrangle* quad, int level,
                                   QORFaceSharpnessData* data);
// The unsharp mask inside the data's mask; unusable data leaves output a copy of input.
void TQFaceSharpness_Apply(QORImageInstRGB48* input, QORImageInstRGB48* output, const QORFaceSharpnessData* data);
