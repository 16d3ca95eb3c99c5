#pragma once
#include "phototune/image/Export.h"

// The switches and thresholds of red-eye detection and correction, one instance per mode:
// the automatic fix's (pairs of eyes required) and the automatic red-eye removal's.
class PHOTOTUNE_API QORRedEyeParam {
public:
  static constexpr int kRuleCount = 38;

  QORRedEyeParam();
  virtual ~QORRedEyeParam();

  void SetAutoFixPreset();
  void SetAutoRedeyePreset();

  bool rule[kRuleCount];

  // Colour and luminance rules, named after what the rule measures.
  double redHueShare;          // 0: share of red hue in the box
  double ringRednessFactor;    // 19: ring-1 cells less red than the pupil
  int darkMeanYMax;            // 2: mean Y of the pixels up to 200
  int meanYMax, meanYMin;      // 3, 4
  int redSatMeanMin;           // 5
  int redSatMeanMax;           // 6
  int redSatMaxMin;            // 7
  int redStdMin;               // 8: spread of R over the red-dominant pixels
  double yContrast;            // 9: minimum Y against maximum Y
  int satRangeMin;             // 10
  double redSatContrast;       // 11
  int rStepMin;                // 12: mean horizontal R step
  int satStepMin;              // 13: largest saturation step of a row
  int ring1YMax;               // 21
  int ring4YMin;               // 22
  int ring1YMin;               // 23
  int yRangeMin;               // 24
  int ring1RedRangeMin;        // 25
  int ring2YRangeMax;          // 37
  int ring4HueLimit, ring4OffHueShare;  // 28
  int ring4SaturatedHueLimit;  // 29
  double ring2GreyFactor;      // 15
  int ring4SatMin, ring4SatMax;          // 31, 32
  int ring4CellSatMin, ring4CellSatMax;  // 33
  int ring1EdgeMeanMin;        // 17
  int ring2EdgeRangeMin;       // 18
  double edgeCentroidFactor;   // 34
  double centralEdgeRatio;     // 35
  double centralEdgeShare;     // 36
  // Beyond the 38 switched rules: the largest mean hue (degrees, reds past 360 counted as
  // negative) of the pupil's core, weighed by red excess. The flash lights the retina a red with as much blue as
  // green; a shadow in skin or at the corner of a mouth is a dark orange-brown, green above
  // blue. 0 tests nothing.
  double coreHueMax;

  // Shape tests of the candidate tracer.
  double minAspect, minRelativeSize, minPerimeterAgreement, maxDirectionShare, minFill;

  // Correction: the ellipse around the rectangle, the two strengths and the exponents of
  // distance and saturation (luminance), brightness (luminance), distance and saturation
  // (chroma).
  double ellipseScale;
  double luminanceStrength, chromaStrength;
  int expLumDistance, expLumSaturation, expLumBrightness, expChromaDistance, expChromaSaturation;

  // Pairing of the automatic fix.
  double pairAreaRatio, pairMinDistance, pairMaxDistance;
  int pairMaxDifference;
};
