#pragma once
#include <vector>

#include "phototune/autofix/AutoFixRecords.h"
#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORImageY8.h"

// The pieces of the analysis that other steps and the tests reach.

// sqrt(v) rounded to the nearest integer; 0 for v <= 0.
int TQIsqrtRound(int v);
// Whole degrees from the +Cr axis towards +Cb, 0..359; -100 for the neutral point.
int TQHueAngle(int x, int y);
// The 141 bytes of the arctangent table behind TQHueAngle.
const unsigned char* TQHueAngleTable();
// Statistics of the first ten faces into the analysis; 16 when a face holds no pixel.
void TQAutoFix_FaceStats(QORImageYCC24* yccImage, QORAutoFixState* state, const std::vector<QORFacePosition>& faces);
