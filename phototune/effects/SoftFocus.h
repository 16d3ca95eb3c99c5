#pragma once
#include "phototune/image/QORImagesRGB16.h"

// Lays a strongly blurred copy of the picture over it. The blur is made at a fixed reduced
// size that shrinks with the level (1..10, else 3), so a small picture is enlarged first.
class QORSoftFocus {
public:
  virtual ~QORSoftFocus() = default;
  void Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level);
};
