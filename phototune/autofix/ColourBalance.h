#pragma once
#include "phototune/autofix/AutoFixRecords.h"

class QORImagesRAW8_0;
class QORImageYCC24;

// The colour balance of the automatic fix: an estimate of the light's colour temperature
// from highlights and skin-like colours, and from it a YCbCr matrix with luma weights and
// a white for the chromatic adaptation. TQColourBalance_Precorrect and
// TQColourBalance_EstimateTemperature are declared with the handlers.

// The white of the grid cells' highlight colours.
QORColourBalance::Colour TQColourBalance_HighlightWhite(const QORColourBalance& balance);
// 100 less half the summed luma of the bluish, flat grid cells (at most 100 less).
int TQColourBalance_CellConfidence(const QORAutoFixAnalysis& analysis);
// The matrix and luma weights that turn the measured skin towards the reference skin of
// the estimated temperature; returns at once for a temperature of 10000 or more.
void TQColourBalance_BuildMatrix(QORAutoFixState* state);
// The adaptation white and degree; returns at once for a temperature of 10000 or more.
void TQColourBalance_AdaptationWhite(QORAutoFixState* state);

// (Y, Cb, Cr) through a matrix row by row, weighted by the luma weight of Y, in place.
void TQColourBalance_ApplyMatrix(const double matrix[9], const double weights[256], double c[3]);

// The reference skin colour (R, G, B) and the daylight locus point (Cb, Cr) of a temperature.
void TQColourBalance_ReferenceSkin(int kelvin, double rgb[3]);
void TQColourBalance_LocusPoint(int kelvin, double& Cb, double& Cr);

// The candidate search of the estimate on its own: the skin colour and the skin-like and
// neutral colour lists (R, G, B quantised, count) give a temperature, 5500 when no
// candidate transform is accepted. Exposed for its cost to be measured.
struct QORColourCount {
  int r, g, b;
  long count;
};
struct QORTemperatureSearch {
  int skinLuma, skinR, skinG, skinB;
  int anchorCb, anchorCr;  // anchor of the skin locus
  int locusCb, locusCr;    // locus point
  int locusDistance;       // L
  int temperatures[3];
  int temperatureCount;
};
int TQColourBalance_SearchTemperature(const QORTemperatureSearch& search,
                                      const std::vector<QORColourCount>& skinLike,
                                      const std::vector<QORColourCount>& neutral);
