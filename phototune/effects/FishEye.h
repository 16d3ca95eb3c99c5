#pragma once
#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORImagesRGB16.h"

// Bends the picture round a centre as a fish-eye lens would: the middle grows, the rim is
// drawn in. The picture is measured in units of a 4000 x 3000 frame whatever its size, so a
// type (1..3, stronger with the type) looks alike on every size.
class QORFishEye {
public:
  virtual ~QORFishEye() = default;
  // centre in the pixels of input, which must lie inside it (else 3), as must the type.
  void Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int type, const QORPoint& centre);
};
