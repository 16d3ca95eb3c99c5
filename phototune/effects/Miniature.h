#pragma once
#include "phototune/image/QORImagesRGB16.h"

// A tilt-shift look: a horizontal band round a row stays sharp, the picture blurs with the
// distance from it, and the colours grow more vivid. Type 1..3: 1 keeps the widest band and
// the mildest contrast. The blur is built on a pyramid of a fixed reference size (4000 x 2976,
// turned for a portrait picture), so it looks alike on every size.
class QORMiniature {
public:
  virtual ~QORMiniature() = default;
  // row in the pixels of input (else 3). output must not share input's pixels.
  void Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int row, int type);
  // Blends sharp into base inside a band of height fraction x base's height round centre,
  // fading over transition rows on either side, and copies base into destination.
  static void BlendBand(QORImageInstRGB48& base, QORImageInstRGB48& sharp, QORImageInstRGB48& destination, int centre,
                        int transition, double fraction);
  // The colour step: more contrast on every channel.
  static void ApplyTone(QORImageInstRGB48& input, QORImageInstRGB48& output, int type);
};
