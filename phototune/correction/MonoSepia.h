#pragma once
#include "phototune/image/QORImagesRGB16.h"

// Hue of the sepia tone in degrees; a hue below 0 gives plain monochrome.
constexpr int kSepiaHue = 147;
constexpr int kMonochromeHue = -1;

// Every pixel becomes its lightness, tinted towards hue with a strength that grows with the
// lightness. Input and output may be the same pixels.
void TQMonoSepia_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int hue);
