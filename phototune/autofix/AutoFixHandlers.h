#pragma once
#include <vector>

#include "phototune/autofix/AutoFixRecords.h"
#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"

// The handlers of the automatic fix, one per stage bit of its job, and the pieces one
// handler lends another. Failures are QORExceptions; each handler catches the recoverable
// ones itself where it can go on without its result.

// Sensing 0x2: statistics of the reduced images and the faces into state->analysis.
// faces are in the coordinates of the image of faceImageWidth x faceImageHeight.
void TQAutoFix_SenseSegments(QORImagesRAW8_0* rgbImage, QORImageYCC24* yccImage, QORAutoFixState* state,
                             const std::vector<QORFacePosition>& faces);
// Sensing 0x4, first: the scene decision from the grid cells.
void TQAutoFix_ClassifyScene(QORAutoFixState* state);
// Sensing 0x4, second: the EXIF scene decision, the local strength and the colour balance.
void TQAutoFix_SenseStatistics(QORImagesRAW8_0* rgbImage, QORImageYCC24* yccImage, QORAutoFixState* state);
// Producing 0x1: correctionTable and, with a local strength, localTable.
void TQAutoFix_Produce(QORImagesRAW8_0* rgbImage, QORImageYCC24* yccImage, QORAutoFixState* state);
// Producing 0x200: the brightness mask of the local brightening.
void TQAutoFix_ProduceLocal(QORImageY8* yImage, QORImageY8* mask, QORAutoFixState* state);
// Correction 0x1: the working image through the tables; input and output may share pixels.
void TQAutoFix_Apply(QORImageRAW8_8* input, QORImageRAW8_8* output, QORAutoFixState* state);

// The 256 tone nodes of the global set from the levels already in it (fails with 14 or 16).
void TQAutoFix_HistogramCurve(const QORAutoFixState* state, QORAutoFixCurves* set);
// The largest mean chroma of the grid cells of the decision's analysis, truncated.
int TQAutoFix_MaxCellChroma(const QORSceneDecision* decision);
// The luma a face of mean luma Y is brightened towards.
int TQFaceTargetLuma(double Y);

// The colour-balance statistics that TQAutoFix_SenseStatistics gathers, in this order.
void TQColourBalance_Precorrect(QORImageYCC24* yccImage, QORImageYCC24* outImage, QORAutoFixState* state);
void TQColourBalance_EstimateTemperature(QORImagesRAW8_0* rgbImage, QORImageYCC24* yccImage, QORAutoFixState* state);
