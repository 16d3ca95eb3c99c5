#pragma once
#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORImagesRGB16.h"

// Fills the circle from its surroundings: the centre takes the mean of the pixels around the
// circle, the rim keeps nearly its own value. Output must already hold a copy of input;
// pixels outside the circle are left as they are.
void TQRemoveDust_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, const QORCircle& circle);
