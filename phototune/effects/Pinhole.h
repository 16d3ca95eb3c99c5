#pragma once
#include "phototune/image/QORImagesRGB16.h"

// The look of a pinhole camera: a light soft focus, more contrast, a dark vignette that grows
// towards the corners with the level (1..10, else 3), and less saturation.
class QORPinhole {
public:
  virtual ~QORPinhole() = default;
  // scratch is working space; its pixels are released at the end.
  void Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORImageInstRGB48& scratch);
};
