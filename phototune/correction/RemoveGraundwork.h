#pragma once
#include "phototune/image/QORImagesRGB16.h"

// Lifts near-white paper tone towards white; dark pixels stay nearly as they are. Level 1..10.
void TQRemoveGraundwork_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, int level);
