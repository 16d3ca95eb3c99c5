#pragma once
#include "phototune/image/QORImagesRGB16.h"

// Called with a percentage; answering false asks the running correction to stop.
using QORProgressFunction = bool (*)(int percent, void* data);

// Box radius of sharpness and shade-off for a level on an image of this size.
int TQBoxRadius(int width, int height, int level);

// Unsharp mask with a box average: out = 2 in - mean. Level 1..10, else 3.
void TQSharpness_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORProgressFunction progress,
                       void* data);
// The box mean itself, a soft blur. Level 1..10, else 3.
void TQShadeoff_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level, QORProgressFunction progress,
                      void* data);
