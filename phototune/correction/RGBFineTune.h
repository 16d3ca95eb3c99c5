#pragma once
#include <cstdint>
#include <memory>

#include "phototune/image/QORImagesRGB16.h"

// The 23 control values of the per-channel tone curves.
struct QORFineTuneValues {
  int brightness[4];  // R, G, B, all channels: -127..127
  int contrast[4];    // -127..127
  int white[4];       // input white level 0..255
  int mid[4];         // input mid level 0..255
  int black[4];       // input black level 0..255; black < mid < white per column
  int gain[3];        // R, G, B: -127..127
};
static_assert(sizeof(QORFineTuneValues) == 23 * sizeof(int));

// One curve per channel, indexed by a 16-bit sample 0..65280.
struct QORFineTuneCurves {
  static constexpr int kEntries = 65281;
  std::unique_ptr<double[]> r, g, b;
  // The values the curves hold, once built by TQRGBFineTune_ProduceFor.
  bool built = false;
  QORFineTuneValues builtFrom{};
  // Gives the three curves their entries the first time; no memory raises 2.
  void Allocate();
};

void TQCurve_Identity(double* r, double* g, double* b);
void TQCurve_Levels(double* curve, double black, double mid, double white);
void TQCurve_Contrast(double* curve, int a);
void TQCurve_Brightness(double* curve, int a);
void TQCurve_Gain(double* curve, int a);

// Checks the values (3) and builds the three curves.
void TQRGBFineTune_Produce(double* r, double* g, double* b, const QORFineTuneValues* values);
void TQRGBFineTune_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, const double* r, const double* g,
                         const double* b);
// Allocates and builds the curves for values, unless they already hold them: the curves are
// the most of a tone run's work, and a run with other tone levels keeps its fine tune.
void TQRGBFineTune_ProduceFor(QORFineTuneCurves& curves, const QORFineTuneValues& values);

// The 16-bit tone table (null: none) and the curves folded into one table per channel of
// 65536 entries (R, G, B in turn) that gives for every sample what the tone table's apply
// and then the curves' apply give.
void TQRGBFineTune_Fold(const uint16_t* toneTable, const QORFineTuneCurves& curves, uint16_t* out);
// Maps every sample through its channel's table of 65536 entries (R, G, B in turn).
void TQRGBFineTune_ApplyFolded(QORImageInstRGB48& input, QORImageInstRGB48& output, const uint16_t* tables);
