#pragma once
#include <array>
#include <cstdint>

#include "phototune/autofix/AutoFixRecords.h"
#include "phototune/autofix/ToneBlocks.h"

// The pieces of the histogram tone curve that the tests reach.

using QORToneNodes = std::array<int32_t, 256>;

// A decimal number: mantissa x 10^exponent.
struct QORDecimal {
  int64_t mantissa = 0;
  int exponent = 0;
};

struct QORHistogramShares {
  int dark = 0, middle = 0, weighted = 0;  // in 1/10000
  int whiteOutput = 0;
};

QORToneBlockId TQToneParams_Select(int flashFired, int exposureTime, int sceneClass, int faceCount, int largestFaceSize);
// The luma histogram reshaped by the levels; 16 when the input or output levels coincide.
std::array<int64_t, 256> TQHistogram_Remap(const std::array<int64_t, 256>& h, int blackInput, int whiteInput,
                                           int blackOutput, int whiteOutput);
QORHistogramShares TQHistogram_Shares(const std::array<int64_t, 256>& h, const unsigned char* block, int whiteOutput);
// The nodes the block chooses for the shares; 16 for a damaged block or a plain row.
void TQToneParams_Run(const unsigned char* block, int length, const QORHistogramShares& shares, QORToneNodes& nodes);
void TQToneCurve_Power(int v, QORToneNodes& nodes);
void TQToneCurve_Knee(int v, int K, QORToneNodes& nodes);
void TQToneCurve_Polynomial(const QORDecimal c[6], QORToneNodes& nodes);
// Identity nodes for a curve that clips more than ten end nodes, else each node held to 0..65280.
void TQToneNodes_Guard(QORToneNodes& nodes);
QORDecimal TQDecimal_Multiply(QORDecimal a, QORDecimal b);
QORDecimal TQDecimal_Add(QORDecimal a, QORDecimal b);
